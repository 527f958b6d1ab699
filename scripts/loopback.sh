# Sourced by the scripts that start a web server of their own on loopback.

# Prints a port on 127.0.0.1 that is free now.
free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Waits up to five seconds until 127.0.0.1:$1 accepts connections; fails naming $2 otherwise.
await_port() {
  for _ in $(seq 50); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$1),1)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "$2: the web server on 127.0.0.1:$1 did not start" >&2
  return 1
}
