#!/usr/bin/env bash
# Sets up, builds and runs every test headless, under a virtual X screen.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-debian.sh
tools/build.sh
cd build
# The screen is larger than the 1600x900 window so that fullscreen can be told apart.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --timeout 300 "$@"
