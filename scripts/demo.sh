#!/bin/sh
# The main job: builds the orvane program and runs real requests with it against a web server
# started here on loopback (no other network is needed).
set -eu
cd "$(dirname "$0")/.."
. scripts/loopback.sh

sh scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target orvane -j "$(nproc)"

root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
cp README.md "$root/index.txt"
port=$(free_port)
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root" >/dev/null 2>&1 &
server=$!
await_port "$port" demo

orvane=build/tools/orvane
url="http://127.0.0.1:$port"

echo "=== orvane --help (the first lines)"
$orvane --help | head -n 4
echo
echo "=== synchronous GET with every event and the header lines (-v -i)"
$orvane -v -i "$url/index.txt" | head -n 12
echo
echo "=== asynchronous GET into a file (--async -o), with the transfer's figures (-w)"
$orvane --async -s -o "$root/copy.txt" -w 'status %{http_code}, %{size_download} bytes in %{time_total} s\n' "$url/index.txt"
cmp "$root/copy.txt" README.md && echo "the copy is identical to README.md"
echo
echo "=== a missing page with -f (exit status 22)"
$orvane -sS -f "$url/missing" || echo "exit status $?"
echo
echo "=== a port where nothing listens (exit status 7)"
$orvane -sS "http://127.0.0.1:1/" || echo "exit status $?"
