#!/bin/bash
# The exporters under a long mixed load: SOAK_SECONDS (1,800 by default) of
# SOAK_RATE scrapes a second (50) going round healthy, stalled, trickling,
# refusing, dense (a page of about 900 KiB of numbers) and broken controllers
# (--flap: good answers between 503s, garbage, truncated and reset ones) and
# the exporter's own /metrics, with 100 idle clients, 20 that send their head
# a byte a second and 2 rude requests a second beside them, from other
# loopback addresses than the scrapes. Both exporters
# run at the same time, each on two CPUs of its own, each with a load of its
# own. Prints their resident memory, threads and descriptors before the
# load, at its start (10 s in), middle and end and 5 s after, then what
# became of the scrapes of each kind.
#
#   bench/exporter_soak.sh BUILD_DIR
set -eu
build_dir=${1:-build-bench}
# shellcheck source=bench/exporter_common.sh
. "$(dirname "$0")/exporter_common.sh"
seconds=${SOAK_SECONDS:-1800}
rate=${SOAK_RATE:-50}
[ "$seconds" -ge 30 ] || { echo "SOAK_SECONDS must be 30 or more" >&2; exit 1; }
# The blackbox exporter's two CPUs: the two below the load's.
if [ "$cpu_count" -ge 8 ]; then
  peer_cpus=${SOAK_PEER_CPUS:-$((cpu_count - 7)),$((cpu_count - 6))}
else
  peer_cpus=${SOAK_PEER_CPUS:-$EXPORTER_CPUS}
fi

"$(dirname "$0")/dense_pages.py" $((900 * 1024)) "$work" >/dev/null
rm -f "$work/ohmlet.targets" "$work/blackbox.targets"
start_fleet healthy 0 40
targets healthy "$work/healthy"
start_fleet stalled 0 5 --stall
targets stalled "$work/stalled"
start_fleet trickling 0 5 --trickle 100
targets trickling "$work/trickling"
# --flap takes turns by the simulator's count of requests: each exporter
# has broken controllers of its own, or the two loads, in step, would take
# the turns apart between them.
for exporter in $exporters; do
  start_fleet "broken-$exporter" 0 5 --flap
  target_lines "$exporter" broken "$work/broken-$exporter" >>"$(targets_of "$exporter")"
done
start_fleet dense 0 2 --page "$work/dense.json"
targets dense "$work/dense"
# Ports that refuse: a simulator's, once it has gone. Below the ephemeral
# range, where no other program's port 0 lands on them meanwhile.
start_fleet refusing "${SOAK_REFUSING_PORT:-31000}" 5
stop "$last_pid"
targets refusing "$work/refusing"
for file in "$work/ohmlet.targets" "$work/blackbox.targets"; do echo "self /metrics" >>"$file"; done

echo "soak: $seconds s of $rate scrapes/s over $(wc -l <"$work/ohmlet.targets") targets" \
  "(40 healthy, 5 stalled, 5 trickling, 5 refusing, 2 dense, 5 broken, /metrics)," \
  "100 idle, 20 slow and 2 rude clients a second; both exporters at once"
machine_line
echo "the blackbox exporter on CPUs $peer_cpus"

start_ohmlet
ohmlet_pid=$exporter_pid
ohmlet_address=$exporter_address
EXPORTER_CPUS=$peer_cpus start_blackbox
blackbox_pid=$exporter_pid
blackbox_address=$exporter_address

: >"$work/samples"
sample() {
  for exporter in $exporters; do
    pid=$ohmlet_pid
    [ "$exporter" = blackbox ] && pid=$blackbox_pid
    if alive "$pid"; then
      printf '%-18s %-8s %6s %12s %8s %12s\n' "$exporter" "$1" "$2" "$(mib "$(rss_kib "$pid")")" \
        "$(threads "$pid")" "$(descriptors "$pid")" >>"$work/samples"
    else
      printf '%-18s %-8s %6s %s\n' "$exporter" "$1" "$2" "exited" >>"$work/samples"
    fi
  done
}

sample before 0s
header=--header
for exporter in $exporters; do
  address=$ohmlet_address
  [ "$exporter" = blackbox ] && address=$blackbox_address
  taskset -c "$LOAD_CPUS" "$scrape_load" --to "$address" --targets "$(targets_of "$exporter")" \
    --rate "$rate" --seconds "$seconds" --idle 100 --slow 20 --rude 2 --others-from 127.0.1 \
    --up "$(up_line "$exporter")" --label "$exporter" $header >"$work/$exporter.load" &
  header=
  pids="$pids $!"
  loads="${loads:-} $!"
done
# The load begins about 2.5 s after it starts, once the idle clients are in.
settle=3
sleep $((settle + 10))
sample start 10s
sleep $((seconds / 2 - 10))
sample middle "$((seconds / 2))s"
sleep $((seconds - seconds / 2 - 5))
sample end "$((seconds - 5))s"
for load in $loads; do wait "$load"; done
sleep 5
sample after "+5s"

printf '%-18s %-8s %6s %12s %8s %12s\n' exporter moment time RSS threads descriptors
cat "$work/samples"
echo
for exporter in $exporters; do cat "$work/$exporter.load"; done
alive "$ohmlet_pid" && own_counters "$ohmlet_address"
