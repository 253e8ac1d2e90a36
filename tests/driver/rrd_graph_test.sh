#!/bin/sh
# MRTG in rrdtool mode draws no graph; docs/rrd-day-graph.sh draws the day
# graph from its RRD, with the polls that gave no reading as gaps. MRTG runs
# for real against the simulator: its RRD holds the decimals ohmlet wrote, it
# writes no HTML and no PNG, and a poll of a stopped simulator is stored as
# unknown. MRTG polls on the clock, so the hours of polls behind the graph are
# replayed: an RRD laid out as MRTG's own (its step and heartbeat) is fed, at
# five-minute steps ending now, what ohmlet wrote for the Target's command,
# unknown where it wrote nothing, as MRTG does; for half an hour of them the
# simulator is stopped. rrdtool fetch must show exactly those steps unknown.
# Usage: rrd_graph_test.sh OHMLET OHMLET-SIM SCRIPTS-DIR GRAPH-SCRIPT OUT-DIR
set -eu
ohmlet=$1
sim=$2
. "$3/sim.sh"
graph_script=$4
out=$5

work=$(mktemp -d)
trap 'clean_up_sim; rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"

fail() {
  echo "rrd graph test: $*" >&2
  exit 1
}

# Two charge controllers, whose currents ohmlet sums.
cat >"$work/page.json" <<'PAGE'
{"devstatus":{"Sys_Batt_V":53.7,"ports":[
  {"Port":1,"Dev":"INV","Buy_I":18},
  {"Port":2,"Dev":"CC","Out_I":37.1,"In_I":14.2},
  {"Port":3,"Dev":"BMON","SOC":93},
  {"Port":4,"Dev":"CC","Out_I":12.5,"In_I":5.1}]}}
PAGE
start_sim --page "$work/page.json"

# The Target's command, as MRTG's shell runs it, for the current port.
command_line() {
  echo "$ohmlet 127.0.0.1:$port Out_I@CC+ In_I@CC+ \"a while\" MATE3"
}

write_config() {
  cat >"$work/mrtg.cfg" <<CFG
WorkDir: $work/mrtg
LogFormat: rrdtool
Target[charge]: \`$(command_line)\`
Options[charge]: gauge,nopercent,growright
MaxBytes[charge]: 200
Title[charge]: Charge controllers' current
PageTop[charge]: <h1>Charge controllers' current</h1>
YLegend[charge]: Amperes
ShortLegend[charge]: A
CFG
}

mkdir "$work/mrtg"
write_config
env LANG=C mrtg "$work/mrtg.cfg" >"$work/mrtg.out" 2>&1 || fail "MRTG failed: $(cat "$work/mrtg.out")"
[ ! -s "$work/mrtg.out" ] || fail "MRTG complained of a good poll: $(cat "$work/mrtg.out")"
last=$(rrdtool lastupdate "$work/mrtg/charge.rrd" | tail -n 1 | cut -d' ' -f2-)
[ "$last" = "49.6 19.3" ] || fail "MRTG's RRD holds '$last', not '49.6 19.3'"
for drawn in charge.html charge-day.png; do
  [ ! -e "$work/mrtg/$drawn" ] || fail "MRTG in rrdtool mode wrote $drawn"
done

# A poll of a stopped simulator: MRTG stores both values as unknown. RRDs
# take one update a second.
stop_sim
sleep 1
env LANG=C mrtg "$work/mrtg.cfg" >"$work/mrtg.out" 2>&1 || true
grep -q "did not eval into defined data" "$work/mrtg.out" ||
  fail "MRTG did not report the failed poll: $(cat "$work/mrtg.out")"
last=$(rrdtool lastupdate "$work/mrtg/charge.rrd" | tail -n 1 | cut -d' ' -f2-)
[ "$last" = "U U" ] || fail "MRTG stored '$last' for a failed poll, not 'U U'"

# MRTG's value for a poll: the line as ohmlet wrote it, unknown (U) where it
# wrote nothing or UNKNOWN.
reading() {
  value=$(printf '%s\n' "$1" | sed -n "$2p" | tr -d '\r')
  case $value in "" | UNKNOWN) echo U ;; *) echo "$value" ;; esac
}

# Three hours of polls, one each step, the last one step before now; the
# simulator is stopped for steps 12 to 17.
step=300
steps=36
now=$(date +%s)
first=$((now / step * step - steps * step))
rrd="$out/charge.rrd"
rrdtool create "$rrd" --template "$work/mrtg/charge.rrd" --start $((first - 1))
start_sim --page "$work/page.json"
k=0
while [ "$k" -lt "$steps" ]; do
  [ "$k" -ne 12 ] || stop_sim
  [ "$k" -ne 18 ] || start_sim --page "$work/page.json"
  report=$(sh -c "$(command_line)")
  rrdtool update "$rrd" "$((first + k * step)):$(reading "$report" 1):$(reading "$report" 2)"
  k=$((k + 1))
done

png="$out/charge-day.png"
sh "$graph_script" "$rrd" "$png" "Charge controllers' current" A charge arrays ||
  fail "the graph script failed"
[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"

# Each step from the second poll to the last: the readings, or unknown (nan,
# which some C libraries print as -nan).
rrdtool fetch "$rrd" AVERAGE --start "$first" --end $((first + (steps - 1) * step)) |
  sed 's/-nan/nan/g' >"$work/fetch"
k=1
while [ "$k" -lt "$steps" ]; do
  expected="4.9600000000e+01 1.9300000000e+01"
  [ "$k" -lt 12 ] || [ "$k" -ge 18 ] || expected="nan nan"
  row=$(grep "^$((first + k * step)): " "$work/fetch" | cut -d' ' -f2-) || true
  [ "$row" = "$expected" ] || fail "step $k holds '$row', not '$expected': $(cat "$work/fetch")"
  k=$((k + 1))
done
echo "rrd graph test: $png drawn; rrdtool fetch shows steps 12 to 17 (the stopped simulator)" \
  "unknown and 49.6 19.3 elsewhere"
