#!/bin/sh
# Shows what a grapher sees: the usage help, then one report fetched from the
# controller simulator on a free loopback port, then the silent end of a
# fetch from a server that never answers.
set -eu
build_dir=${1:-build}
ohmlet="$build_dir/driver/ohmlet"
sim="$build_dir/tools/ohmlet-sim"

port_file=$(mktemp)
sim_pid=""

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
trap 'stop_sim; rm -f "$port_file"' EXIT
trap 'exit 1' INT TERM

# Starts the simulator on a free port with the given options and sets $port
# from the line it writes first.
start_sim() {
  : >"$port_file"
  "$sim" --port 0 "$@" >"$port_file" &
  sim_pid=$!
  port=""
  tries=0
  while [ -z "$port" ] && [ "$tries" -lt 100 ]; do
    port=$(head -n 1 "$port_file")
    [ -n "$port" ] || { tries=$((tries + 1)); sleep 0.05; }
  done
  if [ -z "$port" ]; then
    echo "the simulator did not start" >&2
    exit 1
  fi
}

echo "== ohmlet with no arguments: the usage help"
"$ohmlet"
echo

start_sim
echo "== the controller simulator listens on 127.0.0.1:$port (pid $sim_pid)"
echo
echo "== ohmlet 127.0.0.1:$port Buy_I Sell_I \"a while\" MATE3"
echo "   what it wrote, line by line, each CR LF shown as <CR><LF>:"
"$ohmlet" "127.0.0.1:$port" Buy_I Sell_I "a while" MATE3 | sed 's/\r$/<CR><LF>/; s/^/   /'
stop_sim
echo

start_sim --stall
echo "== the same against a server that never answers (ohmlet-sim --stall)"
bytes=$("$ohmlet" "127.0.0.1:$port" Buy_I Sell_I "a while" MATE3 | wc -c)
echo "   after about 2 s: $bytes bytes written, a failed poll for the grapher"
stop_sim
