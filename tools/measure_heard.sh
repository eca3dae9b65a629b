#!/usr/bin/env bash
# Measures whether the circles reach their rings when their beats are heard: the real game plays the first
# song under a virtual screen into OpenAL Soft's wave writer, set to buffer PERIODS periods of PERIOD_SIZE
# frames (by default 6 × 1024 at 44.1 kHz, which OpenAL Soft reports as 116 ms of latency), while
# tools/autoplay.py plays it. tools/heard_on_time.py watches the recording grow (the moment each beat's
# sound reaches the file is the moment it is heard) and compares it with the moment the game's ring log
# (ZYNDRA_RING_LOG) says the beat's circle reached its ring.
# Usage: tools/measure_heard.sh [PERIODS [PERIOD_SIZE]]   (after a build)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
. "$repo/tools/song_select_window.sh"
run=$PWD/build/run
periods=${1:-6}
period_size=${2:-1024}
if [ -z "${ZYNDRA_MEASURE_INNER:-}" ]; then
  ZYNDRA_MEASURE_INNER=1 exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$@"
fi
work=$(mktemp -d)
ln -s "$run/shaders" "$work/shaders"
ln -s "$run/data" "$work/data"
mkdir "$work/out"
cat > "$work/alsoft.conf" <<CONF
[general]
drivers = wave
frequency = 44100
periods = $periods
period_size = $period_size
[wave]
file = $work/out/recording.wav
CONF
cd "$work"
game= watcher=
trap 'for p in $game $watcher; do kill $p 2>/dev/null || true; done; rm -rf "$work"' EXIT
python3 "$repo/tools/heard_on_time.py" watch "$work/out/recording.wav" "$work/growth.txt" &
watcher=$!
beatmap=$(ls "$run"/data/songs/BlendS/*.osu)
ALSOFT_CONF=$work/alsoft.conf ALSOFT_LOGLEVEL=0 ZYNDRA_RING_LOG=$work/rings.txt \
  ZYNDRA_JUDGEMENT_LOG=$work/judgements.txt "$run/zyndra" > "$work/game.txt" 2>&1 &
game=$!
open_song_select "$work/game.txt"
# Without steering the ship stays in the middle and the boss lasts longer: about three quarters of the
# song (74 of its 100 beats) are played before the ship falls, rather than the first 20 s before the boss does.
python3 "$repo/tools/autoplay.py" --window "$window" --beatmap "$beatmap" --click 1200 64 \
  ${ZYNDRA_MEASURE_AUTOPLAY_ARGS:---no-steering} \
  --judgement-log "$work/judgements.txt" --dump "$repo/build/tools/beatmap-dump" > "$work/autoplay.txt"
kill $game 2>/dev/null || true
wait $game 2>/dev/null || true
game=
kill $watcher
wait $watcher || true
watcher=
echo "output: wave writer, $periods periods of $period_size frames at 44100 Hz" \
  "($(awk -v p="$periods" -v s="$period_size" 'BEGIN { printf "%.0f", (p - 1) * s / 44.1 }') ms reported as latency)"
echo "$(wc -l < "$work/rings.txt") beats reached their rings; $(wc -l < "$work/judgements.txt") presses judged"
python3 "$repo/tools/heard_on_time.py" analyse --recording "$work/out/recording.wav" --growth "$work/growth.txt" \
  --ring-log "$work/rings.txt" --music "$run/data/songs/BlendS/BlendS.wav"
