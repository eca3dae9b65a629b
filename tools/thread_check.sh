#!/usr/bin/env bash
# Looks for data races with ThreadSanitizer: builds the game and its tests into build-tsan/ with
# -fsanitize=thread, then runs the tests that start threads of their own (the fight forecasts, the audio
# feeder and the previews, the pictures decoded in the background, the game binary with all of them) under a
# virtual X screen. Any report fails the run. It takes about half an hour on two cores, so ./test.sh does not
# run it; run it after a change to what the threads share. Extra arguments go to ctest (-R to choose).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh
flags="-fsanitize=thread"
ZYNDRA_BUILD_DIR=build-tsan tools/build.sh -DZYNDRA_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
threaded="FightBalanceTest.FightsPlayedOnTwo|StreamedSound|SoundBank|SongPreview|LibrarySelectTest|SongSelect"
threaded+="|PictureLoader|FrameRateTest|GameBinaryTest.SongSelectPlays"
# A report ends the process with status 66, which no test expects.
export TSAN_OPTIONS="halt_on_error=0 report_signal_unsafe=0 suppressions=$PWD/tests/sanitizers/tsan.supp"
cd build-tsan
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --timeout 900 --output-on-failure -R "$threaded" -LE fuzz "$@"
