#!/bin/sh
# Shows what a grapher sees: the usage help, reports fetched from the
# controller simulator on a free loopback port, the fields a user can pick
# from, and the silent end of a fetch from a server that never answers.
set -eu
build_dir=${1:-build}
ohmlet="$build_dir/driver/ohmlet"
fields="$build_dir/fields/ohmlet-fields"
sim="$build_dir/sim/ohmlet-sim"
. "$(dirname "$0")/sim.sh"
trap clean_up_sim EXIT
trap 'exit 1' INT TERM

# Runs ohmlet with host, two field names, uptime and device name, and shows
# its lines, each CR LF shown as <CR><LF>.
show_report() {
  echo "== ohmlet $1 $2 $3 \"$4\" $5"
  "$ohmlet" "$@" | sed 's/\r$/<CR><LF>/; s/^/   /'
  echo
}

echo "== ohmlet with no arguments: the usage help"
"$ohmlet"
echo

# At a midday clock the sun is up whatever the hour, so the charge currents
# are not 0 (at night they are, which a newcomer would take for a fault).
start_sim --clock 12:00
echo "== the controller simulator listens on 127.0.0.1:$port (pid $sim_pid), its clock at 12:00"
echo
show_report "127.0.0.1:$port" Buy_I Sell_I "a while" MATE3
# At midday the sun covers the load: the grid is neither bought from nor sold
# to, and both currents read 0; the battery's voltage and state of charge
# never do.
show_report "127.0.0.1:$port" Batt_V SOC "a while" MATE3
# Selectors: the charge current of both charge controllers together, and the
# gateway's own battery voltage, outside the ports list.
show_report "127.0.0.1:$port" Out_I@CC+ Sys_Batt_V@devstatus "a while" MATE3
echo "== ohmlet-fields 127.0.0.1:$port: the field names to choose from"
"$fields" "127.0.0.1:$port" | sed 's/^/   /'
stop_sim
echo

start_sim --stall
echo "== the same against a server that never answers (ohmlet-sim --stall)"
bytes=$("$ohmlet" "127.0.0.1:$port" Buy_I Sell_I "a while" MATE3 | wc -c)
echo "   after about 2 s: $bytes bytes written, a failed poll for the grapher"
stop_sim
