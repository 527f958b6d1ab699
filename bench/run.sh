#!/bin/sh
# Builds the benchmark in Release and runs it: the internet layer against the curl command on a
# loopback nginx. Usage: bench/run.sh [build dir] (default: build-bench beside this folder).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" wininet_bench >/dev/null
exec "$build/bench/wininet_bench"
