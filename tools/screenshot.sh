#!/usr/bin/env bash
# Takes the README's screenshots from the real game, driven like a player on a virtual screen:
#   docs/main-menu.png, docs/song-select.png, docs/in-play.png, docs/result.png, docs/name-entry.png,
#   docs/leaderboard.png
# The song is played by tools/autoplay.py, so the result shown is a win.
# Usage: tools/screenshot.sh   (after a build; re-run whenever the art changes)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
docs=$PWD/docs
run=$PWD/build/run
if [ -z "${ZYNDRA_SCREENSHOT_INNER:-}" ]; then
  ZYNDRA_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$@"
fi
mkdir -p "$docs"
# The game plays in a folder of its own, so the leaderboard it writes is not the player's.
work=$(mktemp -d)
ln -s "$run/shaders" "$work/shaders"
ln -s "$run/data" "$work/data"
printf ' NEONFOX||184200\n ZED||96500\n KAI42||251900\n MOMO||120050\n' > "$work/leaderboard.txt"
cd "$work"
"$run/zyndra" > /dev/null 2>&1 &
game=$!
trap 'kill $game 2>/dev/null || true; rm -rf "$work"' EXIT

window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^Zyndra' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
wait_title() {
  for _ in $(seq 200); do
    [ "$(xdotool getwindowname "$window")" = "$1" ] && return 0
    sleep 0.05
  done
  echo "the window never showed \"$1\"" >&2
  exit 1
}
shot() { sleep "${2:-1}"; import -window root "$docs/$1"; echo "wrote docs/$1"; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
key() { xdotool key --window "$window" "$@"; sleep 0.05; }

# The main menu with "Play" highlighted.
xdotool mousemove --window "$window" 200 200
shot main-menu.png

# Song select with the second song under the cursor.
click 200 400
wait_title "Zyndra - Song Select"
xdotool mousemove --window "$window" 1200 192
shot song-select.png

# Blend S played by the autoplayer: a shot a few seconds in, and the result at the end.
python3 "$repo/tools/autoplay.py" --window "$window" --click 1200 64 --dump "$run/../tools/beatmap-dump" \
  --beatmap "$run/data/songs/BlendS/Zyndra Sound Lab - Blend S (Zyndra Charts) [Easy].osu" > /dev/null &
player=$!
wait_title "Zyndra - Blend S - Zyndra Sound Lab"
shot in-play.png 9
wait $player
shot result.png 0.5
key space
wait_title "Zyndra - Song Select"
click 200 850
wait_title "Zyndra - Main Menu"

# A full run, each song left at once, then the name entry and the leaderboard.
click 200 200
for song in "Blend S" "Marble Soda" "Pokemon Theme"; do
  wait_title "Zyndra - $song - Zyndra Sound Lab"
  sleep 0.5
  key h
done
wait_title "Zyndra - "
for k in n o v a 7; do key "$k"; done
shot name-entry.png
key Return
shot leaderboard.png
