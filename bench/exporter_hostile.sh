#!/bin/bash
# The exporters against what a careless or hostile peer sends, each exporter
# pinned to the same two CPUs, one after the other in the same run:
#
# - 64 scrapes at once of a 16 MiB page, one page a controller: a dense one
#   (one long array of one-digit numbers) and one of 1.4 million short
#   numeric keys. Resident memory before, at the peak (VmHWM) and 5 s after
#   the last answer. ohmlet-exporter is given --max-page-bytes 16 MiB when it
#   takes that option, and the --max-memory it asks for when its budget
#   cannot hold one such page. An exporter that passes HOSTILE_MEMORY_CAP (4,096 MiB)
#   is killed there, and the table says so.
# - HOSTILE_IDLE (10,000) idle connections and HOSTILE_SLOW (300) clients
#   that send a request head one byte a second, each coming back when the
#   exporter lets go of it, from 127.0.1.1 to 127.0.1.254 as from other
#   hosts, while a Prometheus-shaped load from 127.0.0.1 (HOSTILE_RATE, 10
#   scrapes a second, going round 50 controllers and the exporter's own
#   /metrics) runs for HOSTILE_SECONDS (30): the share of it answered.
#
#   bench/exporter_hostile.sh BUILD_DIR
set -eu
build_dir=${1:-build-bench}
# shellcheck source=bench/exporter_common.sh
. "$(dirname "$0")/exporter_common.sh"
idle=${HOSTILE_IDLE:-10000}
slow=${HOSTILE_SLOW:-300}
rate=${HOSTILE_RATE:-10}
seconds=${HOSTILE_SECONDS:-30}
page_bytes=$((16 * 1024 * 1024))
# An exporter that passes this much resident memory (MiB) is stopped there,
# so that the bench cannot take the machine's memory from everything else.
memory_cap=${HOSTILE_MEMORY_CAP:-4096}

ohmlet_options=()
if ohmlet_takes --max-page-bytes; then ohmlet_options=(--max-page-bytes "$page_bytes"); fi
# An exporter whose memory budget cannot hold one such page says how much it
# needs, and is given just that.
if needs=$(timeout 1 "$ohmlet_exporter" --listen 127.0.0.1:0 "${ohmlet_options[@]}" 2>&1 >/dev/null |
  sed -n 's/.*--max-memory.* it needs \([0-9]*[KMG]\?\).*/\1/p') && [ -n "$needs" ]; then
  ohmlet_options+=(--max-memory "$needs")
fi

"$(dirname "$0")/dense_pages.py" "$page_bytes" "$work"

echo "hostile: 64 scrapes at once of a 16 MiB page (${ohmlet_options[*]:-no page option})"
machine_line
: >"$work/memory"
header=--header
for page in dense many-keys; do
  rm -f "$work/ohmlet.targets" "$work/blackbox.targets"
  start_fleet "$page" 0 64 --page "$work/$page.json"
  sim_pid=$last_pid
  targets "$page" "$work/$page"
  for exporter in $exporters; do
    start_exporter "$exporter" "${ohmlet_options[@]}"
    guard_memory "$exporter_pid" $((memory_cap * 1024))
    base=$(rss_kib "$exporter_pid")
    taskset -c "$LOAD_CPUS" "$scrape_load" --to "$exporter_address" \
      --targets "$(targets_of "$exporter")" --count 64 --rate 1000000 --timeout 120 \
      --up "$(up_line "$exporter")" --label "$exporter" $header | grep -v schedule:
    header=
    peak=$(mib "$(peak_kib "$exporter_pid")")
    sleep 5
    later=$(mib "$(rss_kib "$exporter_pid")")
    if [ -f "$work/capped.$exporter_pid" ]; then
      peak="> $(mib "$(cat "$work/capped.$exporter_pid")")"
      later="killed at the cap"
    fi
    printf '%-18s %-10s %12s %14s %18s\n' "$exporter" "$page" "$(mib "$base")" "$peak" \
      "$later" >>"$work/memory"
    stop "$exporter_pid"
    stop "$guard_pid"
  done
  stop "$sim_pid"
done
printf '%-18s %-10s %12s %14s %18s\n' exporter page "RSS before" "peak RSS" "RSS 5 s later"
cat "$work/memory"
echo

echo "hostile: $idle idle and $slow slow clients while $rate scrapes/s go round 50 controllers" \
  "and /metrics for $seconds s"
machine_line
rm -f "$work/ohmlet.targets" "$work/blackbox.targets"
start_fleet prometheus 0 50
sim_pid=$last_pid
targets healthy "$work/prometheus"
for file in "$work/ohmlet.targets" "$work/blackbox.targets"; do echo "self /metrics" >>"$file"; done
: >"$work/after"
header=--header
for exporter in $exporters; do
  start_exporter "$exporter"
  guard_memory "$exporter_pid" $((memory_cap * 1024))
  watch_peaks "$exporter_pid"
  limit=$(awk '/^Max open files/ { print $4 }' "/proc/$exporter_pid/limits")
  taskset -c "$LOAD_CPUS" "$scrape_load" --to "$exporter_address" \
    --targets "$(targets_of "$exporter")" --rate "$rate" --seconds "$seconds" \
    --idle "$idle" --slow "$slow" --others-from 127.0.1 --up "$(up_line "$exporter")" \
    --label "$exporter" $header
  header=
  read -r most_threads most_descriptors <<<"$(peaks "$exporter_pid")"
  if alive "$exporter_pid"; then
    state="running; at most $most_descriptors descriptors (of $limit) and $most_threads threads"
    state="$state during the load, peak RSS $(mib "$(peak_kib "$exporter_pid")")"
  else
    wait "$exporter_pid" 2>/dev/null && status=0 || status=$?
    state="exited with status $status: $(tail -n 1 "$(log_of "$exporter")")"
  fi
  echo "$exporter: $state" >>"$work/after"
  stop "$exporter_pid"
  stop "$guard_pid"
  stop "$watch_pid"
done
cat "$work/after"
stop "$sim_pid"
