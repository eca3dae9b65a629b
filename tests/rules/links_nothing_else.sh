#!/usr/bin/env bash
# links_nothing_else.sh PROGRAM: a program of the rules alone loads no library of GL, the window or sound,
# and calls nothing of theirs.
set -euo pipefail
program=$1
if ldd "$program" | grep -E 'lib(GL|EGL|GLX|epoxy|glfw|openal|SDL2|X11|xcb|pulse|asound)'; then
  echo "$program loads the libraries above"
  exit 1
fi
if nm -D --undefined-only "$program" | grep -E ' (gl[A-Z]|glfw|alc?[A-Z]|SDL_|X[A-Z])'; then
  echo "$program calls the functions above"
  exit 1
fi
echo "$program links the rules and nothing of GL, the window or sound"
