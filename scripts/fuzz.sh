#!/bin/sh
# Builds the fuzzers (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs each from its
# seed corpus for a while. New inputs go to a scratch folder, never into fuzz/corpus; a crash
# leaves its input in build-fuzz/artifacts and fails the script.
# Usage: scripts/fuzz.sh [seconds per fuzzer (default 30)] [fuzzer name]...  (FUZZ_SEED: another seed)
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-30}
[ $# -gt 0 ] && shift
fuzzers=${*:-url_layer url_setters form_reader response}
dir=build-fuzz

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=address \
  -DORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$dir" -j "$(nproc)" --target fuzzers

mkdir -p "$dir/artifacts"
for fuzzer in $fuzzers; do
  scratch="$dir/corpus/$fuzzer"
  rm -rf "$scratch"  # each run starts from the seeds, with a fixed seed unless FUZZ_SEED says
  mkdir -p "$scratch"
  echo "=== fuzz_$fuzzer for ${seconds}s"
  "$dir/fuzz/fuzz_$fuzzer" -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$fuzzer-" "$scratch" "fuzz/corpus/$fuzzer"
done
