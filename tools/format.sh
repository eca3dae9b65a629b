#!/usr/bin/env bash
# Formats C++ sources with the project's .clang-format: the files named, or every tracked one. Anything else
# named (the README, scripts, CMake files) is left as it is: clang-format reads every file as C++, and run
# over prose it joins sentences and breaks commands apart.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# == 0)); then
  git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 -r clang-format -i
  exit 0
fi
for file in "$@"; do
  case "$file" in
  *.cpp | *.h | *.c) clang-format -i "$file" ;;
  *) echo "format.sh: $file is not C++: left as it is" >&2 ;;
  esac
done
