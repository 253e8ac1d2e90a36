#!/bin/bash
# The exporters at fleet scale: an open-loop load of FLEET_RATE scrapes a
# second (700 by default) for FLEET_SECONDS (60) over a simulated fleet of
# each size in FLEET_SIZES (1,000 and 10,000 controllers), every tenth of them
# dead (it takes the request and never answers). Each exporter, pinned to the
# same two CPUs, gets the same schedule in turn: ohmlet-exporter, then
# Debian's prometheus-blackbox-exporter (its http module, 2 s time-out).
# Prints per exporter and kind of controller the scrapes sent, answered,
# up, 503 and failed, the latency's p50/p99/max from the scheduled time; then
# the share of healthy scrapes that were up, the peak resident memory (VmHWM),
# the most threads and descriptors, and the CPU time per scrape (user and
# system).
#
#   bench/exporter_fleet.sh BUILD_DIR
set -eu
build_dir=${1:-build-bench}
# shellcheck source=bench/exporter_common.sh
. "$(dirname "$0")/exporter_common.sh"
rate=${FLEET_RATE:-700}
seconds=${FLEET_SECONDS:-60}
sizes=${FLEET_SIZES:-1000 10000}
dead_every=10
# Below the ephemeral range, so that the fleet's ports leave the exporters
# theirs.
first_port=${FLEET_FIRST_PORT:-20000}

for size in $sizes; do
  echo "fleet: $size controllers ($((size / dead_every)) dead), $rate scrapes/s for $seconds s"
  machine_line
  rm -f "$work/ohmlet.targets" "$work/blackbox.targets"
  start_fleet fleet "$first_port" "$size" --dead-every "$dead_every"
  sim_pid=$last_pid
  targets healthy "$work/fleet" "$dead_every" dead
  header=--header
  : >"$work/resources"
  : >"$work/counters"
  for exporter in $exporters; do
    start_exporter "$exporter"
    watch_peaks "$exporter_pid"
    before=$(cpu_seconds "$exporter_pid")
    sim_before=$(cpu_seconds "$sim_pid")
    taskset -c "$LOAD_CPUS" "$scrape_load" --to "$exporter_address" \
      --targets "$(targets_of "$exporter")" --rate "$rate" --seconds "$seconds" \
      --up "$(up_line "$exporter")" --label "$exporter" $header | tee "$work/$exporter.load"
    header=
    after=$(cpu_seconds "$exporter_pid")
    sim_after=$(cpu_seconds "$sim_pid")
    awk -v name="$exporter" -v cpu="$(awk -v a="$after" -v b="$before" 'BEGIN { print a - b }')" \
      -v peak="$(mib "$(peak_kib "$exporter_pid")")" -v most="$(peaks "$exporter_pid")" \
      -v sim="$(awk -v a="$sim_after" -v b="$sim_before" 'BEGIN { print a - b }')" '
      $2 == "healthy" { healthy = $3; up = $5 }
      $2 != "schedule:" && $3 ~ /^[0-9]+$/ { sent += $3 }
      END {
        split(most, m, " ")
        printf "%-18s %9.2f%% %12s %8s %12s %8.2f %14.3f %10.2f\n", name,
          healthy ? 100 * up / healthy : 0, peak, m[1], m[2], cpu, sent ? 1000 * cpu / sent : 0, sim
      }' "$work/$exporter.load" >>"$work/resources"
    [ "$exporter" = ohmlet-exporter ] && own_counters "$exporter_address" >>"$work/counters"
    stop "$exporter_pid"
    stop "$watch_pid"
  done
  printf '%-18s %10s %12s %8s %12s %8s %14s %10s\n' exporter "healthy up" "peak RSS" threads \
    descriptors "CPU s" "CPU ms/scrape" "sim CPU s"
  cat "$work/resources"
  cat "$work/counters"
  stop "$sim_pid"
  echo
done
