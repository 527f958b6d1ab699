#!/bin/sh
# Sets up a fresh Debian machine, builds Orvane4 and runs its tests: the plain build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build and the ThreadSanitizer build.
# Usage: scripts/test.sh [plain|address|thread]...   (all three by default)
set -eu
cd "$(dirname "$0")/.."

sh scripts/install-deps.sh

jobs=$(nproc)
builds=${*:-plain address thread}

for build in $builds; do
  case "$build" in
    plain) dir=build; sanitize="" ;;
    address) dir=build-asan; sanitize=address ;;
    thread) dir=build-tsan; sanitize=thread ;;
    *) echo "test.sh: unknown build $build (plain, address or thread)" >&2; exit 2 ;;
  esac
  echo "=== $build build ($dir)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE="$sanitize"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
done
