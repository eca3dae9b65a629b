# Sourced by the measuring scripts. open_song_select LOG: waits for the game's window (printing LOG, the
# game's output, if it never comes), clicks "Song Select" and waits for it; sets `window` to its id.
open_song_select() {
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Zyndra' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the game's window never appeared" >&2; cat "$1" >&2; exit 1; }
  sleep 1
  xdotool mousemove --window "$window" 200 400 click 1 # Song Select
  for _ in $(seq 100); do
    [ "$(xdotool getwindowname "$window")" = "Zyndra - Song Select" ] && break
    sleep 0.05
  done
}
