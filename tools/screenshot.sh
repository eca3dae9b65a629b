#!/usr/bin/env bash
# Takes the README's screenshots from the real game, driven like a player on a virtual screen:
#   docs/main-menu.png, docs/song-select.png, docs/in-play.png, docs/result.png, docs/name-entry.png,
#   docs/leaderboard.png, docs/song-select-library.png, docs/options.png, docs/results.png, docs/replay.png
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
# The game plays in a folder of its own, so the leaderboard, songs and settings it uses are not the player's.
work=$(mktemp -d)
export XDG_DATA_HOME="$work/xdg-data" XDG_CACHE_HOME="$work/xdg-cache" XDG_CONFIG_HOME="$work/xdg-config"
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

# The options, the music volume row selected.
click 1400 70
wait_title "Zyndra - Options"
xdotool mousemove --window "$window" 100 100
key Down
shot options.png
key Escape
wait_title "Zyndra - Main Menu"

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
wait_title "Zyndra - Results"
shot results.png 0.5
# The play's replay, watched from its results a few seconds in; Escape comes back to them.
key w
wait_title "Zyndra - Blend S - Zyndra Sound Lab"
shot replay.png 10
key Escape
wait_title "Zyndra - Results"
key Return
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

# Song select holding a library of the player's own: sets made here (a gradient picture, the first built-in
# song's audio, maps of a few circles) imported as archives, a second start of the game listing them.
kill $game 2>/dev/null || true
wait $game 2>/dev/null || true
sets="$work/sets"
n=0
for title in "Night Drive" "Crystal Rain" "Neon Harbor" "Paper Planes" "Static Bloom"; do
  n=$((n + 1))
  set_dir="$sets/$n $title"
  mkdir -p "$set_dir"
  cp "$run/data/songs/BlendS/BlendS.wav" "$set_dir/audio.wav"
  convert -size 1280x720 "gradient:#$(printf '%02x' $((40 * n)))2a6b-#b0306a" "$set_dir/bg.jpg"
  spacing=900
  for version in Easy Normal Hard; do
    spacing=$((spacing - 200))
    {
      printf 'osu file format v14\n\n[General]\nAudioFilename: audio.wav\nPreviewTime: 20000\n\n'
      printf '[Metadata]\nTitle:%s\nArtist:Zyndra Sound Lab\nCreator:Zyndra Charts\nVersion:%s\n\n' "$title" "$version"
      printf '[Difficulty]\nOverallDifficulty:5\n\n[Events]\n0,0,"bg.jpg",0,0\n\n[HitObjects]\n'
      for t in $(seq 2000 "$spacing" 90000); do printf '256,192,%d,1,0\n' "$t"; done
    } > "$set_dir/$title [$version].osu"
  done
  (cd "$set_dir" && zip -q -r "$sets/$title.osz" .)
  "$run/zyndra" --import "$sets/$title.osz" > /dev/null
done
"$run/zyndra" > /dev/null 2>&1 &
game=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^Zyndra' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
sleep 1
click 200 400
wait_title "Zyndra - Song Select"
# (the pointer away from the rows, and from the sort button at the top left)
xdotool mousemove --window "$window" 100 450
for _ in 1 2 3 4 5 6 7 8 9; do key Down; done
shot song-select-library.png 1.5
