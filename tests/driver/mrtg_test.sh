#!/bin/sh
# A real grapher runs ohmlet: MRTG polls it as an external data script against
# the simulator, and its log must hold the values the simulator served, with
# a selector that finds nothing logged as unknown. Then a poll of a server
# that is gone must show in the log as a failed poll. Last, MRTG in rrdtool
# mode keeps a decimal that its own log would round.
# Usage: mrtg_test.sh OHMLET OHMLET-SIM PAGE SCRIPTS-DIR
set -eu
ohmlet=$1
sim=$2
page=$3
. "$4/sim.sh"

work=$(mktemp -d)
trap 'clean_up_sim; rm -rf "$work"' EXIT

start_sim --page "$page"

# The configuration a user would write, with the simulator's address. The
# second target reads the charge controller on port 2 by its number, and
# Buy_I of the battery monitor, which has none.
cat >"$work/mrtg.cfg" <<CFG
WorkDir: $work
Target[mate3]: \`$ohmlet 127.0.0.1:$port Buy_I SOC "a while" MATE3\`
Options[mate3]: gauge
MaxBytes[mate3]: 10000
Title[mate3]: MATE3 grid current and state of charge
PageTop[mate3]: <h1>MATE3 grid current and state of charge</h1>
Target[pv]: \`$ohmlet 127.0.0.1:$port In_V@2 Buy_I@BMON "a while" MATE3\`
Options[pv]: gauge
MaxBytes[pv]: 10000
Title[pv]: Array voltage
PageTop[pv]: <h1>Array voltage</h1>
CFG

# The log's first line is the newest poll: time, first value, second value.
newest() {
  head -n 1 "$work/$1.log" | cut -d' ' -f2-
}

# expect_logged TARGET VALUES WHAT: the newest poll of TARGET logged VALUES.
expect_logged() {
  logged=$(newest "$1")
  if [ "$logged" != "$2" ]; then
    echo "MRTG logged '$logged' for $3, not '$2'; its output:" >&2
    cat "$work/mrtg.out" >&2
    exit 1
  fi
}

# MRTG's first runs create its logs and complain of their absence.
for run in 1 2 3; do
  env LANG=C mrtg "$work/mrtg.cfg" >"$work/mrtg.out" 2>&1 || true
done
expect_logged mate3 "18 93" "the last poll"
expect_logged pv "139 -1" "a selector target (UNKNOWN is unknown)"

# A controller that does not answer: ohmlet writes nothing, and MRTG logs
# the poll as unknown (-1) on its log's first line, while what it stores is
# the last reading.
stop_sim
sleep 1
env LANG=C mrtg "$work/mrtg.cfg" >"$work/mrtg.out" 2>&1 || true
expect_logged mate3 "-1 -1" "a failed poll"

# rrdtool mode: MRTG's own log keeps whole numbers, an RRD keeps the value
# as served. The sum of two charge controllers' currents is 49.6.
cat >"$work/two_chargers.json" <<'PAGE'
{"devstatus":{"Sys_Batt_V":53.7,"ports":[
  {"Port":1,"Dev":"INV","Buy_I":18},
  {"Port":2,"Dev":"CC","Out_I":37.1},
  {"Port":3,"Dev":"BMON","SOC":93},
  {"Port":4,"Dev":"CC","Out_I":12.5}]}}
PAGE
start_sim --page "$work/two_chargers.json"
mkdir "$work/rrd"
cat >"$work/rrd.cfg" <<CFG
WorkDir: $work/rrd
LogFormat: rrdtool
Target[charge]: \`$ohmlet 127.0.0.1:$port Out_I@CC+ Sys_Batt_V@devstatus "a while" MATE3\`
Options[charge]: gauge
MaxBytes[charge]: 10000
Title[charge]: Charge current and battery voltage
CFG
env LANG=C mrtg "$work/rrd.cfg" >"$work/mrtg.out" 2>&1 || true
last=$(rrdtool lastupdate "$work/rrd/charge.rrd" 2>&1 | tail -n 1 | cut -d' ' -f2-) || true
if [ "$last" != "49.6 53.7" ]; then
  echo "the RRD holds '$last' for the last poll, not '49.6 53.7'; MRTG's output:" >&2
  cat "$work/mrtg.out" >&2
  exit 1
fi
echo "MRTG logged 18 93 and, for a selector, 139 -1 from ohmlet, -1 -1 for a failed poll;" \
  "rrdtool kept 49.6 53.7"
