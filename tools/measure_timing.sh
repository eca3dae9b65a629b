#!/usr/bin/env bash
# Measures how precisely the game judges presses: the real game plays the first song under a virtual screen
# with its drawing capped at FPS frames per second, tools/autoplay.py presses every circle's key at the
# circle's exact time, and the game's judgement log (ZYNDRA_JUDGEMENT_LOG) gives each press's judged
# error. Prints the presses judged and the error's mean and standard deviation in milliseconds.
# Usage: tools/measure_timing.sh FPS [RUNS]   (after a build)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
. "$repo/tools/song_select_window.sh"
run=$PWD/build/run
fps=${1:?usage: tools/measure_timing.sh FPS [RUNS]}
runs=${2:-1}
if [ -z "${ZYNDRA_MEASURE_INNER:-}" ]; then
  ZYNDRA_MEASURE_INNER=1 exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$@"
fi
work=$(mktemp -d)
ln -s "$run/shaders" "$work/shaders"
ln -s "$run/data" "$work/data"
cd "$work"
game=
trap 'if [ -n "$game" ]; then kill $game 2>/dev/null || true; fi; rm -rf "$work"' EXIT
beatmap=$(ls "$run"/data/songs/BlendS/*.osu)
for _ in $(seq "$runs"); do
  ZYNDRA_MAX_FPS=$fps ZYNDRA_JUDGEMENT_LOG=$work/judgements.txt "$run/zyndra" > "$work/game.txt" 2>&1 &
  game=$!
  open_song_select "$work/game.txt"
  python3 "$repo/tools/autoplay.py" --window "$window" --beatmap "$beatmap" --click 1200 64 ${ZYNDRA_MEASURE_AUTOPLAY_ARGS:-} \
    --dump "$repo/build/tools/beatmap-dump" > "$work/autoplay.txt"
  kill $game 2>/dev/null || true
  wait $game 2>/dev/null || true
  game=
done
awk -v fps="$fps" '{ n++; s += $3; ss += $3 * $3 } END {
  if (n == 0) { print "no presses were judged"; exit 1 }
  mean = s / n; sd = sqrt(ss / n - mean * mean)
  printf "%d fps: %d presses judged, error mean %+.2f ms, standard deviation %.2f ms\n", fps, n, mean, sd }' \
  "$work/judgements.txt"
