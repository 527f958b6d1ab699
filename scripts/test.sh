#!/bin/sh
# Sets up a fresh Debian machine, builds Orvane4 and runs its tests: the plain build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer build, and a short run of
# each fuzzer. Usage: scripts/test.sh [plain|address|thread|fuzz]...   (all four by default)
set -eu
cd "$(dirname "$0")/.."

sh scripts/install-deps.sh

# The tests talk to their own loopback servers only; a proxy of the machine's must not intervene.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

jobs=$(nproc)
builds=${*:-plain address thread fuzz}

for build in $builds; do
  case "$build" in
    plain) dir=build; sanitize="" ;;
    address) dir=build-asan; sanitize=address ;;
    thread) dir=build-tsan; sanitize=thread ;;
    fuzz) sh scripts/fuzz.sh 30; continue ;;
    *) echo "test.sh: unknown build $build (plain, address, thread or fuzz)" >&2; exit 2 ;;
  esac
  echo "=== $build build ($dir)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE="$sanitize"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
done
case " $builds " in *" plain "*) sh scripts/examples.sh ;; esac  # examples against the installed package
