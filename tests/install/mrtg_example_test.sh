#!/bin/sh
# Runs an installed MRTG example as a user would: it must name the installed
# ohmlet in every Target, and MRTG must run it three times against the
# installed simulator without an error, with a log, an HTML page and a day
# graph for each target. Only the controller's address and WorkDir are
# changed, and, for a staged install, the ohmlet path to where it was staged.
# Usage: mrtg_example_test.sh EXAMPLE OHMLET-NAMED OHMLET-STAGED OHMLET-SIM
set -eu
example=$1
named=$2
ohmlet=$3
sim=$4
. "$(dirname "$0")/../../scripts/sim.sh"

work=$(mktemp -d)
trap 'clean_up_sim; rm -rf "$work"' EXIT

fail() {
  echo "MRTG example test: $*" >&2
  exit 1
}

[ -f "$example" ] || fail "$example is not installed"
targets=$(sed -n 's/^Target\[\([a-z]*\)\]:.*/\1/p' "$example")
[ -n "$targets" ] || fail "$example has no Target"
others=$(grep '^Target\[' "$example" | grep -v "^Target\[[a-z]*\]: \`$named ") || true
[ -z "$others" ] || fail "a Target does not run $named: $others"

start_sim
mkdir "$work/mrtg"
sed -e "s|^WorkDir: .*|WorkDir: $work/mrtg|" -e "s| 192\.168\.1\.50 | 127.0.0.1:$port |" \
  -e "s|\`$named |\`$ohmlet |" "$example" >"$work/mrtg.cfg"

# The first run creates the logs, which rateup notes; then MRTG is quiet.
for run in 1 2 3; do
  status=0
  env LANG=C mrtg "$work/mrtg.cfg" >"$work/mrtg.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "MRTG exited with $status on run $run: $(cat "$work/mrtg.out")"
  [ "$run" -eq 1 ] && sed -i '/Rateup WARNING/d' "$work/mrtg.out"
  [ ! -s "$work/mrtg.out" ] || fail "MRTG complained on run $run: $(cat "$work/mrtg.out")"
done
for target in $targets; do
  for file in "$target.log" "$target.html" "$target-day.png"; do
    [ -s "$work/mrtg/$file" ] || fail "MRTG made no $file"
  done
  logged=$(head -n 1 "$work/mrtg/$target.log" | cut -d' ' -f2-)
  case $logged in
    *-1* | "") fail "MRTG logged '$logged' for $target" ;;
  esac
done
echo "MRTG example test: $(printf '%s\n' "$targets" | tr '\n' ' ')logged from $named"
