#!/bin/bash
# The exporter under load, beside Debian's prometheus-blackbox-exporter: 100
# simulated controllers (ohmlet-sim processes, 10 of them stalled: they take
# the request and never answer), scraped by wrk over 100 connections at once
# for EXPORTER_SECONDS (20 by default) each: 90 connections go round the
# healthy controllers and 10 round the stalled ones, at the same time, so the
# healthy figures show what stalls elsewhere cost. ohmlet-exporter fetches and reads
# each page; the blackbox exporter's http module only fetches it, so it does
# less work. Both give a stalled controller 2 s: ohmlet's bound for one wait,
# and the blackbox module's time-out set to match. Prints scrapes per second,
# wrk's latency percentiles and each exporter's peak resident memory.
#
#   bench/exporter_bench.sh BUILD_DIR
set -eu
build_dir=${1:-build-bench}
bench_dir=$(cd "$(dirname "$0")" && pwd)
seconds=${EXPORTER_SECONDS:-20}
controllers=100
stalled=10

# Neither exporter is pinned here: each may use every CPU.
EXPORTER_CPUS=0-$(($(nproc) - 1))
# shellcheck source=bench/exporter_common.sh
. "$bench_dir/exporter_common.sh"

for i in $(seq $controllers); do
  if [ "$i" -le $stalled ]; then
    start "sim$i" "$build_dir/sim/ohmlet-sim" --port 0 --stall
  else
    start "sim$i" "$build_dir/sim/ohmlet-sim" --port 0
  fi
done
for i in $(seq $controllers); do
  if [ "$i" -le $stalled ]; then head -n 1 "$work/sim$i" >>"$work/stalled_ports"
  else head -n 1 "$work/sim$i" >>"$work/healthy_ports"; fi
done

start_ohmlet --max-scrapes 256
ohmlet_pid=$exporter_pid
ohmlet_address=$exporter_address
start_blackbox
blackbox_pid=$exporter_pid
blackbox_address=$exporter_address

for kind in healthy stalled; do
  while read -r port; do
    echo "/metrics?target=127.0.0.1:$port"
  done <"$work/${kind}_ports" >"$work/ohmlet_${kind}_paths"
  while read -r port; do
    echo "/probe?module=http_2xx&target=http%3A%2F%2F127.0.0.1%3A$port%2FDev_status.cgi%3FPort%3D0"
  done <"$work/${kind}_ports" >"$work/blackbox_${kind}_paths"
done

# load NAME ADDRESS KIND CONNECTIONS SECONDS [wrk options]
load() {
  WRK_PATHS="$work/${1}_${3}_paths" wrk -t 2 -c "$4" -d "$5" --timeout 10s "${@:6}" \
    -s "$bench_dir/exporter_targets.lua" "http://$2"
}

report() {
  file=$work/$1.wrk
  rate=$(sed -n 's/^Requests\/sec:[[:space:]]*//p' "$file")
  p50=$(awk '$1 == "50%" { print $2 }' "$file")
  p90=$(awk '$1 == "90%" { print $2 }' "$file")
  p99=$(awk '$1 == "99%" { print $2 }' "$file")
  errors=$(sed -n 's/^  Non-2xx or 3xx responses: //p' "$file")
  timeouts=$(sed -n 's/.*timeout \([0-9]*\).*/\1/p' "$file")
  printf '%-22s %10s %9s %9s %9s %10s %8s %8s\n' "$1" "$rate" "$p50" "$p90" "$p99" "$2" \
    "${errors:-0}" "${timeouts:-0}"
}

run() {
  name=$1
  address=$2
  pid=$3
  healthy=$((controllers - stalled))
  # A short warm-up, so both start from a state of steady use.
  load "$name" "$address" healthy $healthy 2s >/dev/null
  load "$name" "$address" stalled $stalled "${seconds}s" --latency >"$work/$name-stalled.wrk" &
  load "$name" "$address" healthy $healthy "${seconds}s" --latency >"$work/$name-healthy.wrk"
  wait $!
  report "$name-healthy" "$(( $(peak_kib "$pid") / 1024 )) MiB"
  report "$name-stalled" ""
}

echo "$controllers controllers ($stalled stalled), $controllers connections, ${seconds} s each"
printf '%-22s %10s %9s %9s %9s %10s %8s %8s\n' "exporter-controllers" scrapes/s p50 p90 p99 \
  "peak RSS" non-2xx timeouts
run ohmlet "$ohmlet_address" "$ohmlet_pid"
# Every scrape counts; failures by cause should be the stalled ones only.
own_counters "$ohmlet_address"
run blackbox "$blackbox_address" "$blackbox_pid"
# A stalled controller's scrape, once, from each: what Prometheus would see.
echo "a stalled controller: ohmlet-exporter says $(get "$ohmlet_address" "$(head -n 1 "$work/ohmlet_stalled_paths")" |
  grep -E '^ohmlet_up ' | tr -d '\r'); the blackbox exporter says $(get "$blackbox_address" \
  "$(head -n 1 "$work/blackbox_stalled_paths")" | grep -E '^probe_success ' | tr -d '\r')"
echo "a healthy controller: ohmlet-exporter says $(get "$ohmlet_address" "$(head -n 1 "$work/ohmlet_healthy_paths")" |
  grep -E '^ohmlet_up ' | tr -d '\r'); the blackbox exporter says $(get "$blackbox_address" \
  "$(head -n 1 "$work/blackbox_healthy_paths")" | grep -E '^probe_success ' | tr -d '\r')"
