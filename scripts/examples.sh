#!/bin/sh
# Builds Orvane4 without its tests, installs it into a temporary prefix, builds each example in
# examples/ as a project of its own against the installed package (find_package, and one with
# pkg-config), and runs them against a web server on loopback.
# Usage: scripts/examples.sh [BUILD_DIR]   (default: a temporary folder)
set -eu
cd "$(dirname "$0")/.."
. scripts/loopback.sh
root=$(pwd)

work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
build=${1:-$work/build}
prefix=$work/prefix
jobs=$(nproc)

echo "=== examples: the library without tests, installed into a temporary prefix"
# GoogleTest is installed on this machine; disabling its lookup proves that it is not needed.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null

for example in sync_get async_download post_json auth poll_loop coexist; do
  cmake -S "examples/$example" -B "$work/$example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/$example" >/dev/null
done
# The version file accepts requests for 4.x only (an older major version is refused too).
mkdir -p "$work/version_check"
cat > "$work/version_check/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(version_check CXX)
find_package(Orvane4 4.0 REQUIRED)
find_package(Orvane4 3.0 QUIET)
if(Orvane4_FOUND)
  message(FATAL_ERROR "Orvane4 ${Orvane4_VERSION} was taken for a 3.0 request")
endif()
CMAKE
cmake -S "$work/version_check" -B "$work/version_check/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null

echo "=== the installed libraries export only the interface"
sh scripts/exported_symbols.sh "$prefix/lib"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046 # pkg-config's flags are split on purpose
c++ -std=c++20 -o "$work/sync_get_pkgconfig" examples/sync_get/main.cpp \
  $(pkg-config --cflags --libs orvane4) -Wl,-rpath,"$(pkg-config --variable=libdir orvane4)"

mkdir -p "$work/site/private"
cp README.md "$work/site/index.txt"
printf '{"name": "orvane", "major": 4}\n' > "$work/site/data.json"
head -c 3000000 /dev/urandom > "$work/site/large.bin"
echo "the private page" > "$work/site/private/page.txt"
port=$(free_port)
/usr/bin/python3 examples/server.py "$work/site" "$port" reader secret >/dev/null 2>&1 &
server=$!
await_port "$port" examples
site=http://127.0.0.1:$port

fail() { echo "examples: $*" >&2; exit 1; }

# Exits with status 1 and the message on standard error: expect_failure NAME MESSAGE COMMAND...
expect_failure() {
  name=$1 message=$2
  shift 2
  status=0
  "$@" >/dev/null 2> "$work/stderr.txt" || status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1"
  grep -q "$message" "$work/stderr.txt" || fail "$name: no \"$message\" in: $(cat "$work/stderr.txt")"
}

echo "=== sync_get (CMake and pkg-config builds): a JSON document, a 404, a refused connection"
"$work/sync_get/sync_get" "$site/data.json" > "$work/got.txt"
cmp -s "$work/got.txt" "$work/site/data.json" || fail "sync_get did not print data.json"
"$work/sync_get_pkgconfig" "$site/index.txt" | cmp -s - README.md || fail "the pkg-config build did not print README.md"
expect_failure sync_get "status 404" "$work/sync_get/sync_get" "$site/missing.json"
expect_failure sync_get "could not be made" "$work/sync_get/sync_get" "http://127.0.0.1:$(free_port)/data.json"

echo "=== async_download: a whole file, a stop, the 10 s deadline"
"$work/async_download/async_download" "$site/large.bin" "$work/large.bin" 2> "$work/progress.txt"
cmp -s "$work/large.bin" "$work/site/large.bin" || fail "async_download's copy differs"
grep -q "3000000 bytes of 3000000" "$work/progress.txt" || fail "no progress shown"
"$work/async_download/async_download" "$site/slow" "$work/slow.bin" 2> "$work/stopped.txt" &
download=$!
tries=0
until grep -q "bytes of" "$work/stopped.txt"; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || fail "async_download showed no progress on /slow"
  sleep 0.1
done
kill -INT "$download"
status=0
wait "$download" || status=$?
[ "$status" -eq 130 ] && grep -q ", stopped$" "$work/stopped.txt" || fail "async_download did not stop ($status)"
expect_failure async_download "did not complete in the time allowed" \
  "$work/async_download/async_download" "$site/slow" "$work/slow.bin"

echo "=== post_json: Basic credentials, a response header"
"$work/post_json/post_json" "$site/private/echo" reader secret > "$work/posted.txt"
grep -qx "Content-Type: application/json" "$work/posted.txt" || fail "post_json: no Content-Type"
grep -q '"received": {"name": "orvane", "major": 4}' "$work/posted.txt" || fail "post_json: not echoed"
expect_failure post_json "cancelled" "$work/post_json/post_json" "$site/private/echo" reader wrong

echo "=== auth"
"$work/auth/auth" "$site/private/page.txt" reader secret | grep -qx "the private page" || fail "auth was not let in"
if "$work/auth/auth" "$site/private/page.txt" reader wrong >/dev/null 2>&1; then fail "auth got in with a wrong password"; fi

echo "=== poll_loop"
"$work/poll_loop/poll_loop" "$site/large.bin" || fail "poll_loop failed"

echo "=== coexist (curses, X11 and libjpeg headers before and after; own Exception and Register)"
"$work/coexist/coexist" "$site/index.txt" || fail "coexist failed"

echo "=== the installed orvane program"
"$prefix/bin/orvane" "$site/index.txt" | cmp -s - README.md || fail "the installed orvane did not print README.md"

echo "examples: all built against the installed package and ran"
