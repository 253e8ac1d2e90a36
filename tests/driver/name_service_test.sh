#!/bin/sh
# An IP-literal host never goes through the system's name service. ohmlet
# runs with /etc hidden behind an empty folder in a private mount namespace:
# no nsswitch.conf, hosts or resolv.conf, so no name service that a static
# program could reach. There it still polls the simulator on 127.0.0.1 and
# writes what it writes with /etc in place, while the host name localhost,
# which /etc/hosts gives outside, finds nothing. Whatever the client's code,
# only a numeric resolve passes this. Exits 77 (skipped) where no private
# mount namespace can be had.
# Usage: name_service_test.sh OHMLET SIM SCRIPTS_DIR [EMULATOR]
set -eu
ohmlet=$1
sim=$2
scripts=$3
emulator=${4:-}

scratch=$(mktemp -d)
. "$scripts/sim.sh"
trap 'clean_up_sim; rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM
mkdir "$scratch/empty"
# In a cross build the simulator runs through the emulator as well.
if [ -n "$emulator" ]; then
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$emulator" "$sim" >"$scratch/sim"
  chmod +x "$scratch/sim"
  sim=$scratch/sim
fi

# hidden COMMAND...: the command with an empty /etc.
hidden() {
  unshare --mount --map-root-user sh -c 'mount --bind "$0" /etc && exec "$@"' "$scratch/empty" "$@"
}
if ! hidden true 2>/dev/null; then
  echo "no private mount namespace here: skipped"
  exit 77
fi
if hidden test -e /etc/nsswitch.conf || hidden test -e /etc/hosts; then
  echo "FAIL: /etc is not hidden"
  exit 1
fi

failures=0
start_sim --clock 12:00
# poll HOST: ohmlet's report of two fields, through the emulator if any.
poll() {
  # shellcheck disable=SC2086
  $emulator "$ohmlet" "$1:$port" Batt_V Out_I@CC+ "a while" MATE3
}

poll 127.0.0.1 >"$scratch/expected"
poll localhost >"$scratch/by-name"
if [ ! -s "$scratch/expected" ] || ! cmp -s "$scratch/expected" "$scratch/by-name"; then
  echo "FAIL: with /etc in place, 127.0.0.1 and localhost do not give the same report"
  failures=$((failures + 1))
fi

# shellcheck disable=SC2086
hidden $emulator "$ohmlet" "127.0.0.1:$port" Batt_V Out_I@CC+ "a while" MATE3 >"$scratch/hidden"
if ! cmp -s "$scratch/expected" "$scratch/hidden"; then
  echo "FAIL: with no name service, the poll of 127.0.0.1 wrote: $(od -c "$scratch/hidden")"
  failures=$((failures + 1))
fi
# shellcheck disable=SC2086
hidden $emulator "$ohmlet" "localhost:$port" Batt_V Out_I@CC+ "a while" MATE3 >"$scratch/hidden-name"
if [ -s "$scratch/hidden-name" ]; then
  echo "FAIL: with no name service, localhost was still found: $(od -c "$scratch/hidden-name")"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "an IP-literal host polled with no name service; a host name was not found there"
