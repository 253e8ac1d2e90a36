#!/bin/sh
# The generated MRTG configuration, run by MRTG itself: for the simulator
# serving a fixed page, ohmlet-fields --mrtg writes a configuration that MRTG
# runs three times without a complaint past the first run's notes on its new
# logs, with an HTML page and a day graph per target and each target's log
# holding the page's readings; indexmaker makes the overview of it.
# --check-mrtg finds it sound, and finds each of three faults put into it.
# The live page at a midday clock runs as cleanly, every log holding
# readings. Then where ohmlet is looked for, and the failures said on
# standard error.
# Usage: mrtg_config_test.sh OHMLET-FIELDS OHMLET OHMLET-SIM PAGE SCRIPTS-DIR
set -eu
fields=$1
ohmlet=$2
sim=$3
page=$4
. "$5/sim.sh"

work=$(mktemp -d)
trap 'clean_up_sim; rm -rf "$work"' EXIT

fail() {
  echo "$@" >&2
  exit 1
}

start_sim --page "$page"
mkdir "$work/mrtg"
"$fields" --mrtg "127.0.0.1:$port" --ohmlet "$ohmlet" --workdir "$work/mrtg" >"$work/mrtg.cfg" ||
  fail "ohmlet-fields --mrtg failed"

# The targets, and the newest poll each log must hold: MRTG's own log keeps
# whole numbers (53.68 is 54, 8.5 is 8, as printf rounds).
cat >"$work/expected" <<'LOGS'
battery-sys_batt_v-batt_v 54 54
gateway-temp_c 25 25
port1-inv_i-chg_i 5 0
port1-buy_i-sell_i 18 0
port1-vac_in-vac_out 242 240
port1-batt_v 54 54
port2-out_i-in_i 47 19
port2-in_v-batt_v 139 54
port2-out_kwh 8 8
port3-soc 93 93
port3-shunt_a_i-shunt_c_i 47 0
LOGS
sed -n 's/^Target\[\([^]]*\)\].*/\1/p' "$work/mrtg.cfg" >"$work/targets"
cut -d' ' -f1 "$work/expected" | diff - "$work/targets" >&2 ||
  fail "the targets differ from those expected (- expected, + written)"

# run_mrtg_three_times CFG: MRTG runs CFG three times; the first may only
# say that it finds no logs yet (three notes a target), the others nothing.
run_mrtg_three_times() {
  for run in 1 2 3; do
    env LANG=C mrtg "$1" >"$work/run$run.out" 2>&1 ||
      { cat "$work/run$run.out" >&2; fail "MRTG run $run of $1 failed"; }
  done
  if grep -v -e "Rateup WARNING: .*could not read the primary log file for " \
    -e "Rateup WARNING: .*The backup log file for .* was invalid as well" \
    -e "Rateup WARNING: .*Can't rename .* updating log file" "$work/run1.out" >&2; then
    fail "MRTG's first run of $1 said more than its notes on new logs"
  fi
  for run in 2 3; do
    if [ -s "$work/run$run.out" ]; then
      cat "$work/run$run.out" >&2
      fail "MRTG run $run of $1 was not silent"
    fi
  done
}
run_mrtg_three_times "$work/mrtg.cfg"
while read -r target in out; do
  [ -s "$work/mrtg/$target.html" ] || fail "no HTML page for $target"
  [ -s "$work/mrtg/$target-day.png" ] || fail "no day graph for $target"
  logged=$(head -n 1 "$work/mrtg/$target.log" | cut -d' ' -f2-)
  [ "$logged" = "$in $out" ] || fail "the log of $target holds '$logged', not '$in $out'"
done <"$work/expected"

env LANG=C indexmaker --output="$work/mrtg/index.html" "$work/mrtg.cfg" 2>"$work/index.err" ||
  { cat "$work/index.err" >&2; fail "indexmaker failed"; }
while read -r target in out; do
  grep -q "$target-day.png" "$work/mrtg/index.html" || fail "the overview lacks $target"
done <"$work/expected"

# The check finds the generated configuration sound, and the same one with
# a field misspelt, the program path wrong and a MaxBytes too small has one
# finding for each.
"$fields" --check-mrtg "$work/mrtg.cfg" >"$work/check.out" ||
  { cat "$work/check.out" >&2; fail "--check-mrtg finds fault with the generated configuration"; }
sed -e '/^Target\[port1-buy_i-sell_i\]/s/ Sell_I / Sel_I /' \
  -e "/^Target\[port2-out_i-in_i\]/s|$ohmlet|$work/missing/ohmlet|" \
  -e 's/^\(MaxBytes\[port1-vac_in-vac_out\]:\).*/\1 241/' "$work/mrtg.cfg" >"$work/broken.cfg"
status=0
"$fields" --check-mrtg "$work/broken.cfg" >"$work/check.out" || status=$?
[ "$status" = 1 ] || { cat "$work/check.out" >&2; fail "--check-mrtg ended with $status, not 1"; }
[ "$(grep -c "finding:" "$work/check.out")" = 3 ] ||
  { cat "$work/check.out" >&2; fail "--check-mrtg did not find the three faults, one each"; }
for finding in '"Sel_I" gives the default 0' "$work/missing/ohmlet does not exist" \
  'is above MaxBytes\[port1-vac_in-vac_out\] 241'; do
  grep -q "finding: .*$finding" "$work/check.out" ||
    { cat "$work/check.out" >&2; fail "--check-mrtg did not say: $finding"; }
done

# The simulator's live page at midday: every target's log holds readings.
stop_sim
start_sim --clock 12:00
mkdir "$work/midday"
"$fields" --mrtg "127.0.0.1:$port" --ohmlet "$ohmlet" --workdir "$work/midday" >"$work/midday.cfg" ||
  fail "ohmlet-fields --mrtg failed on the live page"
run_mrtg_three_times "$work/midday.cfg"
for target in $(sed -n 's/^Target\[\([^]]*\)\].*/\1/p' "$work/midday.cfg"); do
  logged=$(head -n 1 "$work/midday/$target.log" | cut -d' ' -f2-)
  case $logged in
    *-1* | "") fail "the log of $target holds '$logged', no reading" ;;
  esac
done
stop_sim
start_sim --page "$page"

# Without --ohmlet the targets run the ohmlet beside this ohmlet-fields.
mkdir "$work/bin"
cp "$fields" "$ohmlet" "$work/bin/"
"$work/bin/ohmlet-fields" --mrtg "127.0.0.1:$port" >"$work/beside.cfg" ||
  fail "ohmlet-fields --mrtg failed beside ohmlet"
grep -q "^Target\[port1-buy_i-sell_i\]: \`$work/bin/ohmlet 127.0.0.1:$port Buy_I Sell_I unknown 127.0.0.1:$port\`\$" \
  "$work/beside.cfg" || fail "the targets do not run the ohmlet beside: $(grep -m1 '^Target' "$work/beside.cfg")"
grep -q "^WorkDir: /var/www/mrtg/ohmlet\$" "$work/beside.cfg" || fail "not the default WorkDir"

# expect STATUS ERROR-LINE ARGS...: the run ends with STATUS and says ERROR-LINE.
expect() {
  status=$1
  line=$2
  shift 2
  got=0
  "$@" >"$work/out" 2>"$work/err" || got=$?
  [ "$got" = "$status" ] || fail "'$*' ended with $got, not $status"
  [ ! -s "$work/out" ] || fail "'$*' wrote to standard output"
  [ "$(cat "$work/err")" = "$line" ] || fail "'$*' said '$(cat "$work/err")', not '$line'"
}
rm "$work/bin/ohmlet"
expect 1 "ohmlet-fields: no runnable ohmlet at $work/bin/ohmlet; name the program with --ohmlet PATH" \
  "$work/bin/ohmlet-fields" --mrtg "127.0.0.1:$port"
expect 2 "ohmlet-fields: --ohmlet needs an absolute path: MRTG runs it from its own folder" \
  "$fields" --mrtg "127.0.0.1:$port" --ohmlet bin/ohmlet
expect 2 "ohmlet-fields: the host \"a\`id\`\" cannot stand on the Target's command line" \
  "$fields" --mrtg 'a`id`' --ohmlet "$ohmlet"
stop_sim
expect 1 "ohmlet-fields: http://127.0.0.1:$port/Dev_status.cgi?Port=0: $("$fields" 127.0.0.1:$port 2>&1 | sed 's/^[^ ]* [^ ]* //')" \
  "$fields" --mrtg "127.0.0.1:$port" --ohmlet "$ohmlet"
cat >"$work/empty.json" <<'PAGE'
{"devstatus":{"Sys_Batt_V":53.7,"ports":[]}}
PAGE
start_sim --page "$work/empty.json"
expect 1 "ohmlet-fields: the page has no \"devstatus\" object with a non-empty \"ports\" list; there is nothing to graph" \
  "$fields" --mrtg "127.0.0.1:$port" --ohmlet "$ohmlet"
echo "MRTG ran the generated configuration three times: $(wc -l <"$work/expected") targets," \
  "each with its page, day graph and the page's readings in its log; indexmaker listed them"
