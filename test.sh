#!/usr/bin/env bash
# Sets up, builds and runs every test headless, under a virtual X screen. Then the same suite again on a
# second build with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer (build-asan/), where
# any sanitizer report fails the run. ZYNDRA_SKIP_SANITIZERS=1 skips that second pass.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-debian.sh
tools/build.sh
# The screen is larger than the 1600x900 window so that fullscreen can be told apart.
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")
(cd build && "${xvfb[@]}" ctest --output-on-failure --timeout 300 "$@")

if [ "${ZYNDRA_SKIP_SANITIZERS:-0}" = 1 ]; then
  exit 0
fi

# The sanitizer pass. The game, the tests and the build's tools are all instrumented; the libFuzzer smoke
# test is left out here, as the fuzzer is built with the same sanitizers and already ran above, and so are
# the tests that need glibc's own allocator (label plain_heap), and the second builds of the rules that
# play the golden replays (label other_builds): they build without the sanitizers, as the first pass did.
asan_dir=build-asan
ZYNDRA_BUILD_DIR=$asan_dir tools/build.sh -DZYNDRA_SANITIZE=ON -DZYNDRA_BUILD_BENCHMARKS=OFF
reports=$PWD/$asan_dir/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# The options reach every process the tests start (the real game, death tests, the tools) through the
# environment. A report ends the process with status 23, which no test expects. AddressSanitizer and
# LeakSanitizer also write theirs to $reports/report.<program>.<pid>, listed at the end, so that one in a
# process whose status goes unchecked still fails the run; UndefinedBehaviorSanitizer's go to standard
# error (GCC's runtime ignores log_path). Allocation stacks use the fast unwinder: with full unwinding
# (fast_unwind_on_malloc=0) a GL process hangs, as libgcc's unwinder allocates while holding the lock it
# needs to unwind that allocation when llvmpipe registers the code it compiles.
report_options="halt_on_error=1:exitcode=23:print_stacktrace=1:symbolize=1"
sanitizer_env=(
  ASAN_OPTIONS="$report_options:log_path=$reports/report:log_exe_name=1:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1"
  UBSAN_OPTIONS="$report_options"
  LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
  # Mesa's software driver, kept loaded until exit so that leak reports can name it (tests/sanitizers/).
  LIBGL_DRIVERS_PATH="$PWD/$asan_dir/sanitizer-dri"
)
status=0
# Set for ctest and what it starts, not for the X server.
(cd "$asan_dir" && "${xvfb[@]}" env "${sanitizer_env[@]}" ctest --output-on-failure --timeout 300 -LE "fuzz|at_full_speed|plain_heap|other_builds" "$@") ||
  status=$?
shopt -s nullglob
found=("$reports"/report.*)
# Now and then LeakSanitizer's own tracer crashes while it stops a GL process's threads at exit ("Tracer
# caught signal 11 ... LeakSanitizer has encountered a fatal error"): no leak was looked for, let alone
# found. When that is all the reports say, the failed tests run again (up to twelve times: on one test the
# crash has come in most runs), so that the leak check is really made; the tracer's reports are kept
# aside and listed.
tracer_crash_only() {
  local report
  for report in "$@"; do
    grep -q "LeakSanitizer has encountered a fatal error" "$report" || return 1
    grep -q -E "ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error" "$report" && return 1
  done
  return 0
}
# The failed tests run again from their own command lines, in their working folders, rather than through
# ctest: one GL test (ParticleDrawTest.ManyBurstsAreOneDraw) has had the tracer crash at every run under
# ctest's launcher, on a stale slot of the dynamic TLS (LeakSanitizer's own fault), and only now and then
# when started otherwise. The sanitizers and their options are the same, so a leak or an error is still
# reported.
rerun_failed_directly() {
  (cd "$asan_dir" && "${xvfb[@]}" env "${sanitizer_env[@]}" python3 -c '
import json, subprocess, sys
listing = subprocess.run(["ctest", "--show-only=json-v1", "--rerun-failed"], capture_output=True, text=True)
failed = 0
for test in json.loads(listing.stdout).get("tests", []):
    where = {p["name"]: p["value"] for p in test.get("properties", [])}.get("WORKING_DIRECTORY")
    status = subprocess.run(test["command"], cwd=where, timeout=300).returncode
    print(test["name"], "passed" if status == 0 else "failed (status %d)" % status, flush=True)
    failed |= status != 0
sys.exit(1 if failed or listing.returncode != 0 else 0)
')
}
attempts=0
while ((status != 0 && ${#found[@]} > 0 && attempts < 12)) && tracer_crash_only "${found[@]}"; do
  attempts=$((attempts + 1))
  mkdir -p "$reports/tracer-crash/$attempts"
  for report in "${found[@]}"; do
    echo "=== LeakSanitizer's tracer crashed (not a finding): $report"
    cat "$report"
    mv "$report" "$reports/tracer-crash/$attempts/"
  done
  echo "running the failed tests again"
  status=0
  rerun_failed_directly || status=$?
  found=("$reports"/report.*)
done
for report in "${found[@]}"; do
  echo "=== sanitizer report: $report"
  cat "$report"
done
if ((${#found[@]} > 0)); then
  echo "${#found[@]} sanitizer report(s) in $reports" >&2
  exit 1
fi
exit "$status"
