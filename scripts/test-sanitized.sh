#!/bin/sh
# Runs the tests of a sanitizer build: test-sanitized.sh BUILD_DIR JOBS.
# Every report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer,
# from a test or from a program a test runs (ohmlet, the simulator), goes to a
# file of its own under BUILD_DIR/sanitizer-reports, since a program run by a
# test may have its standard error swallowed. The pass fails when a test
# fails or any report was written; the reports are shown.
set -eu
build_dir=$1
jobs=$2
reports="$build_dir/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
reports=$(cd "$reports" && pwd)

# Every finding ends the program that made it, with a non-zero status.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"

status=0
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  for report in "$reports"/*; do
    echo "== $report"
    cat "$report"
  done
  echo "test-sanitized: the sanitizers reported the findings above" >&2
  exit 1
fi
exit "$status"
