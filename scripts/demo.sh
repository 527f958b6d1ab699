#!/bin/sh
# The main job: builds the orvane program and runs real requests with it against a web server
# started here on loopback (no other network is needed).
set -eu
cd "$(dirname "$0")/.."

sh scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target orvane -j "$(nproc)"

root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
cp README.md "$root/index.txt"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root" >/dev/null 2>&1 &
server=$!
up=""
for _ in $(seq 50); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null && up=1 && break
  sleep 0.1
done
[ -n "$up" ] || { echo "demo: the web server on 127.0.0.1:$port did not start" >&2; exit 1; }

echo "=== synchronous GET, with progress and header lines"
build/tools/orvane -v -i "http://127.0.0.1:$port/index.txt" | head -n 12
echo
echo "=== asynchronous GET of the same file"
build/tools/orvane --async -v -o "$root/copy.txt" "http://127.0.0.1:$port/index.txt"
cmp "$root/copy.txt" README.md && echo "the copy is identical to README.md"
echo
echo "=== a missing page (exit status 1 for status 404)"
build/tools/orvane -v "http://127.0.0.1:$port/missing" >/dev/null || echo "exit status $?"
