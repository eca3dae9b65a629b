#!/usr/bin/env bash
# Configures and builds Zyndra into build/ (the game and its assets land in build/run/).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${ZYNDRA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${ZYNDRA_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
