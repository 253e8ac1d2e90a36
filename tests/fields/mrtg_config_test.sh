#!/bin/sh
# The generated MRTG configuration, run by MRTG itself: for the simulator
# serving a fixed page, ohmlet-fields --mrtg writes a configuration that MRTG
# runs three times without a complaint past the first run's notes on its new
# logs, with an HTML page and a day graph per target and each target's log
# holding the page's readings; indexmaker makes the overview of it. Then
# where ohmlet is looked for, and the failures said on standard error.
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

for run in 1 2 3; do
  env LANG=C mrtg "$work/mrtg.cfg" >"$work/run$run.out" 2>&1 ||
    { cat "$work/run$run.out" >&2; fail "MRTG run $run failed"; }
done
# The first run finds no logs yet and says so, three notes a target.
if grep -v -e "Rateup WARNING: .*could not read the primary log file for " \
  -e "Rateup WARNING: .*The backup log file for .* was invalid as well" \
  -e "Rateup WARNING: .*Can't rename .* updating log file" "$work/run1.out" >&2; then
  fail "MRTG's first run said more than its notes on new logs"
fi
for run in 2 3; do
  if [ -s "$work/run$run.out" ]; then
    cat "$work/run$run.out" >&2
    fail "MRTG run $run was not silent"
  fi
done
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
