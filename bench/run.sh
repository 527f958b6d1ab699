#!/bin/sh
# Builds the benchmarks in Release and runs them against curl on a loopback nginx: the internet
# layer alone, the cost of one hand-off to an owner thread, then the component's cases, each a
# process of its own (a few minutes in all).
# Usage: bench/run.sh [--quick] [build dir] (default: build-bench beside this folder); --quick
# runs two rounds a side instead of five.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=5
if [ "${1:-}" = "--quick" ]; then
  rounds=2
  shift
fi
build=${1:-"$root/build-bench"}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" wininet_bench orvane_bench orvane_case curl_string send_bench >/dev/null
echo "== internet layer alone"
"$build/bench/wininet_bench"
echo "== window services: one blocking hand-off to the owner thread"
"$build/bench/send_bench"
echo "== component, whole processes"
exec "$build/bench/orvane_bench" "$build/bench" --rounds "$rounds"
