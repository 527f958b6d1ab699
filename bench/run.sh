#!/bin/sh
# Builds the benchmarks in Release and runs them against curl on a loopback nginx: the internet
# layer alone, the cost of one hand-off to an owner thread, then the component's cases, each a
# process of its own, with Go's net/http and a plain libcurl multi program as further peers for
# many requests at once, and the counted rows (several minutes in all).
# Usage: bench/run.sh [--quick] [build dir] (default: build-bench beside this folder); --quick
# runs two rounds a side instead of five. The benchmarks measure the build without test seams, as
# installed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=5
if [ "${1:-}" = "--quick" ]; then
  rounds=2
  shift
fi
build=${1:-"$root/build-bench"}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TEST_SEAMS=OFF >/dev/null
ninja -C "$build" wininet_bench orvane_bench orvane_case curl_string send_bench multi_peer \
  lock_counter >/dev/null

# The Go peer, from the standard library only: no module is fetched.
if ! command -v go >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  apt-get install -y golang-go >/dev/null 2>&1 || true
fi
go_peer=
if command -v go >/dev/null 2>&1; then
  if (cd "$root/bench/go_peer" && GOPATH="$build/go" GOCACHE="$build/go/cache" GOPROXY=off \
    GOTOOLCHAIN=local go build -o "$build/bench/go_peer" .); then
    go_peer="$build/bench/go_peer"
  else
    echo "go peer: the build failed; the Go rows say not available"
  fi
else
  echo "go peer: no go (Debian's golang-go) on this machine; the Go rows say not available"
fi

echo "== internet layer alone"
"$build/bench/wininet_bench"
echo "== window services: one blocking hand-off to the owner thread"
"$build/bench/send_bench"
echo "== component, whole processes"
exec "$build/bench/orvane_bench" "$build/bench" --rounds "$rounds" ${go_peer:+--go "$go_peer"}
