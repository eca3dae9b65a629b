#!/usr/bin/env bash
# Records the golden replays (tests/golden/) again, with the rules of this tree: run it after a change to the
# rules that alters what a play's inputs make of it, once the rules' version is raised (rules/rules_identity.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh >/dev/null
cmake --build build --target record_golden_replays >/dev/null
rm -f tests/golden/*.zrp tests/golden/expected.txt tests/golden/maps/*.osu
(cd build/run && xvfb-run -a -s "-screen 0 1920x1080x24" ../tests/record_golden_replays "$OLDPWD/tests/golden")
echo "recorded into tests/golden/:"
cat tests/golden/expected.txt
