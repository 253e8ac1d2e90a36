# shellcheck shell=bash
# What the exporter benchmarks share (sourced, not run): a scratch folder
# and the processes started in it, cleaned up on exit; the CPUs each side is
# pinned to; ohmlet-exporter and Debian's prometheus-blackbox-exporter
# started the same way; the simulated fleets; the targets files that
# scrape_load takes; and what /proc says of a process.
#
# The caller sets build_dir before sourcing this.

work=$(mktemp -d)
pids=""
clean_up() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 1' INT TERM

# Thousands of controllers and idle connections are each a descriptor.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# The exporter under test gets two CPUs of its own (EXPORTER_CPUS), the
# simulator and the load others (SIM_CPUS, LOAD_CPUS), the highest-numbered
# ones, away from where a shell and a build usually start. On a machine of
# fewer than six CPUs the simulator and the load are not pinned.
cpu_count=$(nproc)
if [ "$cpu_count" -ge 6 ]; then
  EXPORTER_CPUS=${EXPORTER_CPUS:-$((cpu_count - 2)),$((cpu_count - 1))}
  SIM_CPUS=${SIM_CPUS:-$((cpu_count - 4)),$((cpu_count - 3))}
  LOAD_CPUS=${LOAD_CPUS:-$((cpu_count - 5))}
else
  EXPORTER_CPUS=${EXPORTER_CPUS:-0,1}
  SIM_CPUS=${SIM_CPUS:-0-$((cpu_count - 1))}
  LOAD_CPUS=${LOAD_CPUS:-0-$((cpu_count - 1))}
fi

ohmlet_exporter=$build_dir/exporter/ohmlet-exporter
sim=$build_dir/sim/ohmlet-sim
scrape_load=$build_dir/bench/scrape_load
for program in "$ohmlet_exporter" "$sim" "$scrape_load"; do
  [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done

# start NAME COMMAND...: in the background, its output in $work/NAME; waits
# for its first line. Sets last_pid.
start() {
  name=$1
  shift
  "$@" >"$work/$name" 2>"$work/$name.err" &
  last_pid=$!
  pids="$pids $last_pid"
  for _ in $(seq 400); do [ -s "$work/$name" ] && return; sleep 0.05; done
  echo "$name did not start:" >&2
  cat "$work/$name.err" >&2
  exit 1
}

# stop PID: ends a process this script started and waits for it.
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_fleet NAME FIRST_PORT COUNT [ohmlet-sim options]: COUNT controllers
# on consecutive ports (or free ones when FIRST_PORT is 0) from one
# simulator; waits until every port is listed in $work/NAME.
start_fleet() {
  name=$1
  first=$2
  count=$3
  shift 3
  start "$name" taskset -c "$SIM_CPUS" "$sim" --port "$first" --ports "$count" "$@"
  for _ in $(seq 600); do
    [ "$(wc -l <"$work/$name")" -ge "$count" ] && return
    sleep 0.05
  done
  echo "$name did not list its $count ports" >&2
  exit 1
}

# target_lines EXPORTER KIND PORTS_FILE [EVERY DEAD_KIND]: one scrape_load
# line per port for that exporter (by its table name) on standard output;
# with EVERY, each EVERY-th port is of DEAD_KIND.
target_lines() {
  awk -v exporter="$1" -v kind="$2" -v every="${4:-0}" -v dead="${5:-}" '{
      k = (every > 0 && NR % every == 0) ? dead : kind
      if (exporter == "ohmlet-exporter") print k, "/metrics?target=127.0.0.1:" $1
      else print k, "/probe?module=http_2xx&target=http%3A%2F%2F127.0.0.1%3A" $1 \
        "%2FDev_status.cgi%3FPort%3D0"
    }' "$3"
}

# targets KIND PORTS_FILE [EVERY DEAD_KIND]: those lines for every exporter,
# appended to its targets file (targets_of).
targets() {
  for exporter in $exporters; do target_lines "$exporter" "$@" >>"$(targets_of "$exporter")"; done
}

# Whether ohmlet-exporter's --help lists OPTION: options appear as the
# exporter grows.
ohmlet_takes() { "$ohmlet_exporter" --help | grep -qE -- "^  $1( |$)"; }

# start_ohmlet [options]: the exporter pinned to EXPORTER_CPUS; sets
# exporter_pid and exporter_address.
start_ohmlet() {
  start ohmlet taskset -c "$EXPORTER_CPUS" "$ohmlet_exporter" --listen 127.0.0.1:0 "$@"
  exporter_pid=$last_pid
  exporter_address=$(head -n 1 "$work/ohmlet")
}

# start_blackbox: Debian's blackbox exporter, its http module given 2 s as
# ohmlet gives a stalled controller, pinned the same way.
start_blackbox() {
  cat >"$work/blackbox.yml" <<CONF
modules:
  http_2xx:
    prober: http
    timeout: 2s
    http:
      method: GET
CONF
  port=$(free_port)
  taskset -c "$EXPORTER_CPUS" prometheus-blackbox-exporter --config.file="$work/blackbox.yml" \
    --web.listen-address="127.0.0.1:$port" >"$work/blackbox.log" 2>&1 &
  exporter_pid=$!
  pids="$pids $exporter_pid"
  exporter_address=127.0.0.1:$port
  for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
    sleep 0.05
  done
  echo "the blackbox exporter did not start" >&2
  exit 1
}

# What /proc says of a process: kB of resident memory now and at its peak,
# its threads and descriptors, its CPU time (user and system) in seconds.
rss_kib() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status" 2>/dev/null; }
peak_kib() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status" 2>/dev/null; }
threads() { sed -n 's/^Threads:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null; }
descriptors() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.2f\n", ($12 + $13) / tick }' \
    "/proc/$1/stat" 2>/dev/null
}
mib() { awk -v k="${1:-0}" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
alive() { kill -0 "$1" 2>/dev/null; }

# guard_memory PID CAP_KIB: in the background, kills the process once its
# resident memory passes CAP_KIB, before it takes the machine's memory from
# everything else, and writes the last figure seen to $work/capped.PID.
# Sets guard_pid.
guard_memory() {
  (
    while rss=$(rss_kib "$1") && [ -n "$rss" ]; do
      if [ "$rss" -gt "$2" ]; then
        kill -9 "$1" 2>/dev/null
        echo "$rss" >"$work/capped.$1"
        exit 0
      fi
      sleep 0.02
    done
  ) &
  guard_pid=$!
  pids="$pids $guard_pid"
}

# watch_peaks PID: in the background, the most threads and descriptors the
# process has had, sampled every 0.2 s, as "THREADS DESCRIPTORS" in
# $work/peaks.PID. Sets watch_pid; peaks PID reads the figures.
watch_peaks() {
  (
    most_threads=0
    most_descriptors=0
    while alive "$1"; do
      now_threads=$(threads "$1")
      now_descriptors=$(descriptors "$1")
      [ "${now_threads:-0}" -gt "$most_threads" ] && most_threads=$now_threads
      [ "${now_descriptors:-0}" -gt "$most_descriptors" ] && most_descriptors=$now_descriptors
      echo "$most_threads $most_descriptors" >"$work/peaks.$1"
      sleep 0.2
    done
  ) &
  watch_pid=$!
  pids="$pids $watch_pid"
}
peaks() { cat "$work/peaks.$1" 2>/dev/null || echo "? ?"; }

# The up line of each exporter's answer, for scrape_load --up.
up_line() { [ "$1" = ohmlet-exporter ] && echo "ohmlet_up 1" || echo "probe_success 1"; }

# Every exporter this bench compares, by the names the tables use.
exporters="ohmlet-exporter blackbox"

# start_exporter NAME [ohmlet options]: either one, by its table name.
start_exporter() {
  name=$1
  shift
  if [ "$name" = ohmlet-exporter ]; then start_ohmlet "$@"; else start_blackbox; fi
}

# Where an exporter writes its messages, by its table name.
log_of() { [ "$1" = ohmlet-exporter ] && echo "$work/ohmlet.err" || echo "$work/blackbox.log"; }

# The targets file of an exporter, by its table name.
targets_of() { [ "$1" = ohmlet-exporter ] && echo "$work/ohmlet.targets" || echo "$work/blackbox.targets"; }

machine_line() {
  echo "machine: $cpu_count CPUs, load average $(cut -d ' ' -f 1-3 /proc/loadavg);" \
    "exporters on CPUs $EXPORTER_CPUS, simulator on $SIM_CPUS, load on $LOAD_CPUS;" \
    "descriptor limit $(ulimit -n)"
}

# get ADDRESS PATH: one plain GET, the whole reply.
get() {
  exec 3<>"/dev/tcp/${1%:*}/${1##*:}"
  printf 'GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$2" "$1" >&3
  cat <&3
  exec 3<&-
}

# own_counters ADDRESS: ohmlet-exporter's count of scrapes and of failures
# by cause, from its own /metrics, on one line.
own_counters() {
  get "$1" /metrics | tr -d '\r' | awk '
    /^ohmlet_exporter_scrapes_total / { total = $2 }
    /^ohmlet_exporter_scrape_failures_total/ && $2 > 0 { failed = failed " " $1 "=" $2 }
    END { print "ohmlet-exporter: " total " scrapes, failed:" (failed == "" ? " none" : failed) }'
}
