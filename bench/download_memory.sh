#!/bin/sh
# Peak memory of `orvane -o` on a large download (not a test): serves a file of SIZE MiB
# (default 200) on loopback and reports the program's peak resident set size and time.
# Usage: bench/download_memory.sh [build dir] [size in MiB]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/loopback.sh"
build=${1:-"$root/build"}
size=${2:-200}
cmake --build "$build" --target orvane >/dev/null
dir=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
head -c "$((size * 1024 * 1024))" /dev/urandom > "$dir/file"
port=$(free_port)
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir" >/dev/null 2>&1 &
server=$!
await_port "$port" download_memory
for mode in "" "--async"; do
  /usr/bin/python3 - "$build/tools/orvane" "$mode" "http://127.0.0.1:$port/file" "$dir/copy" <<'PY'
import resource, subprocess, sys, time
program, mode, url, out = sys.argv[1:]
argv = [program, "-sS", "-o", out] + ([mode] if mode else []) + [url]
start = time.monotonic()
status = subprocess.call(argv)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"orvane {mode or '(sync)'} -o: exit {status}, peak RSS {peak:.1f} MiB, {seconds:.2f} s")
PY
  cmp "$dir/file" "$dir/copy" && echo "  the copy is identical"
done
