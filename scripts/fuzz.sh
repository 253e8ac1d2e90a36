#!/bin/sh
# Runs each fuzz target for a bounded time: fuzz.sh BUILD_DIR SECONDS TARGET...
# The search starts from the target's seed corpus (fuzz/corpus/<target>) and
# the inputs earlier runs found (BUILD_DIR/corpus/<target>), where new ones
# go too. An input that makes a target fail (a crash, a broken check, a leak,
# a hang) is kept in fuzz/regressions/<target>/, to be committed so that the
# replay test runs it from then on, and fails this run.
set -eu
build_dir=$1
seconds=$2
shift 2
status=0
for target in "$@"; do
  corpus="$build_dir/corpus/$target"
  artifacts="$build_dir/artifacts/$target"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  dict=""
  [ -f "fuzz/$target.dict" ] && dict="-dict=fuzz/$target.dict"
  echo "== $target, $seconds s"
  # shellcheck disable=SC2086
  "$build_dir/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" $dict "$corpus" "fuzz/corpus/$target" ||
    status=1
  for found in "$artifacts"/*; do
    [ -f "$found" ] || continue
    mkdir -p "fuzz/regressions/$target"
    cp "$found" "fuzz/regressions/$target/"
    echo "fuzz: kept $(basename "$found") in fuzz/regressions/$target/; commit it" >&2
    status=1
  done
done
exit "$status"
