#!/bin/sh
# A real grapher runs ohmlet: MRTG polls it as an external data script against
# the simulator, and its log must hold the values the simulator served. Then
# a poll of a server that is gone must show in the log as a failed poll.
# Usage: mrtg_test.sh OHMLET OHMLET-SIM PAGE SCRIPTS-DIR
set -eu
ohmlet=$1
sim=$2
page=$3
. "$4/sim.sh"

work=$(mktemp -d)
trap 'clean_up_sim; rm -rf "$work"' EXIT

start_sim --page "$page"

# The configuration a user would write, with the simulator's address.
cat >"$work/mrtg.cfg" <<CFG
WorkDir: $work
Target[mate3]: \`$ohmlet 127.0.0.1:$port Buy_I SOC "a while" MATE3\`
Options[mate3]: gauge
MaxBytes[mate3]: 10000
Title[mate3]: MATE3 grid current and state of charge
PageTop[mate3]: <h1>MATE3 grid current and state of charge</h1>
CFG

# MRTG's first runs create its log and complain of its absence.
for run in 1 2 3; do
  env LANG=C mrtg "$work/mrtg.cfg" >"$work/mrtg.out" 2>&1 || true
done
# The log's first line is the newest poll: time, first value, second value.
newest=$(head -n 1 "$work/mate3.log" | cut -d' ' -f2-)
if [ "$newest" != "18 93" ]; then
  echo "MRTG logged '$newest' for the last poll, not '18 93'; its output:" >&2
  cat "$work/mrtg.out" >&2
  exit 1
fi

# A controller that does not answer: ohmlet writes nothing, MRTG logs the
# poll as unknown (-1), which leaves a gap in the graph.
stop_sim
sleep 1
env LANG=C mrtg "$work/mrtg.cfg" >"$work/mrtg.out" 2>&1 || true
newest=$(head -n 1 "$work/mate3.log" | cut -d' ' -f2-)
if [ "$newest" != "-1 -1" ]; then
  echo "MRTG logged '$newest' for a failed poll, not '-1 -1'" >&2
  exit 1
fi
echo "MRTG logged 18 93 from ohmlet, and -1 -1 for a failed poll"
