#!/usr/bin/env bash
# Sets up, builds and starts Zyndra. Arguments go to the game: ./run.sh -F for fullscreen.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-debian.sh
tools/build.sh
cd build/run
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found: starting Zyndra under Xvfb (a virtual screen, nothing will be visible)."
  exec xvfb-run -a -s "-screen 0 1600x900x24" ./zyndra "$@"
fi
exec ./zyndra "$@"
