#!/usr/bin/env bash
# Takes a screenshot of the real game's main menu for the README: docs/main-menu.png.
# Usage: tools/screenshot.sh   (after a build; runs its own virtual screen)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/docs/main-menu.png
if [ -z "${ZYNDRA_SCREENSHOT_INNER:-}" ]; then
  ZYNDRA_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$@"
fi
cd build/run
./zyndra > /dev/null &
game=$!
trap 'kill $game 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  window=$(xdotool search --name '^Zyndra' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
# Hover "Play" so the picture shows a highlighted label.
xdotool mousemove --window "$window" 200 200
sleep 1
import -window root "$out"
echo "wrote $out"
