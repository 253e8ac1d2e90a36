# Shell functions for running the controller simulator in the background.
# Source this file with $sim set to the ohmlet-sim program; start_sim sets
# $port and $sim_pid, stop_sim ends it. The caller traps EXIT to stop_sim.

sim_port_file=$(mktemp)
sim_pid=""

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}

# Starts the simulator on a free port with the given options and sets $port
# from the line it writes first.
start_sim() {
  : >"$sim_port_file"
  "$sim" --port 0 "$@" >"$sim_port_file" 2>"$sim_port_file.err" &
  sim_pid=$!
  port=""
  tries=0
  while [ -z "$port" ] && [ "$tries" -lt 100 ]; do
    port=$(head -n 1 "$sim_port_file")
    [ -n "$port" ] || { tries=$((tries + 1)); sleep 0.05; }
  done
  if [ -z "$port" ]; then
    echo "the simulator did not start: $(cat "$sim_port_file.err")" >&2
    exit 1
  fi
}

# Stops the simulator and removes the port file; for the EXIT trap.
clean_up_sim() {
  stop_sim
  rm -f "$sim_port_file" "$sim_port_file.err"
}
