#!/usr/bin/env bash
# cross_build.sh BUILD_DIR SOURCE_DIR GOLDEN_DIR [CMAKE_ARGUMENTS...]: builds the rules and their checker
# alone with another compiler or other flags (the arguments), then plays the golden replays with that
# checker: each must come out to the last bit as the normal build recorded it. Exits 77 (skipped) when this
# processor cannot run what the flags ask for.
set -euo pipefail
build=$1 source=$2 golden=$3
shift 3
if [[ " $* " == *"x86-64-v3"* ]] && ! grep -qw avx2 /proc/cpuinfo; then
  echo "this processor has no AVX2: an x86-64-v3 build cannot run here"
  exit 77
fi
cmake -S "$source" -B "$build" -G Ninja -DZYNDRA_BUILD_TESTS=OFF -DZYNDRA_BUILD_BENCHMARKS=OFF "$@" >/dev/null
cmake --build "$build" --target zyndra-replay-check
exec python3 "$source/tests/golden/check_golden.py" "$build/run/zyndra-replay-check" "$golden"
