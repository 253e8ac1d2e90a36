#!/bin/bash
# Installs the Debian package with apt-get, as a user would, and checks that
# MRTG runs the packaged example, which names /usr/bin/ohmlet, and that the
# installed exporter, started as its systemd unit starts it, answers a
# scrape of the installed simulator. Where systemd runs, the unit itself is
# started, and stopped again afterwards; elsewhere (a CI container) its
# ExecStart line is run with the options file it reads. Nothing is left
# running. Last the unit is enabled and the package purged, which must take
# the enablement with it. bash for its /dev/tcp: a clean Debian 12 has no
# HTTP client.
# Usage: package_test.sh PACKAGE.deb
set -eu
package=$1
case $package in /*|./*) ;; *) package=./$package ;; esac

fail() {
  echo "package test: $*" >&2
  exit 1
}

as_root=""
[ "$(id -u)" = 0 ] || as_root="sudo"
export DEBIAN_FRONTEND=noninteractive
# --reinstall: a package of the same version left by an earlier run is
# replaced, so that this one's maintainer scripts run.
$as_root apt-get install -y --reinstall --no-install-recommends "$package" >/dev/null

for file in /usr/bin/ohmlet /usr/bin/ohmlet-fields /usr/bin/ohmlet-sim /usr/bin/ohmlet-exporter \
  /lib/systemd/system/ohmlet-exporter.service /etc/default/ohmlet-exporter \
  /usr/share/man/man1/ohmlet.1.gz /usr/share/man/man1/ohmlet-exporter.1.gz \
  /usr/share/doc/ohmlet/copyright /usr/share/doc/ohmlet/examples/prometheus.yml \
  /usr/share/doc/ohmlet/examples/ohmlet-alerts.yml /usr/share/doc/ohmlet/examples/mrtg.cfg \
  /usr/share/doc/ohmlet/examples/web-config.yml /usr/share/doc/ohmlet/examples/prometheus-https.yml \
  /usr/share/doc/ohmlet/examples/ohmlet-exporter-web-config.conf \
  /usr/share/doc/ohmlet/README.md /usr/share/doc/ohmlet/docs/troubleshooting.md; do
  [ -e "$file" ] || fail "$file is not installed"
done
grep -q '^DynamicUser=yes$' /lib/systemd/system/ohmlet-exporter.service ||
  fail "the unit does not run as a dynamic user"
[ -x /usr/share/doc/ohmlet/examples/rrd-day-graph.sh ] || fail "rrd-day-graph.sh is not installed"
sh "$(dirname "$0")/mrtg_example_test.sh" /usr/share/doc/ohmlet/examples/mrtg.cfg /usr/bin/ohmlet \
  /usr/bin/ohmlet /usr/bin/ohmlet-sim || fail "the packaged MRTG example does not run"
/usr/bin/ohmlet-exporter --version | grep -qx "ohmlet-exporter [0-9.]*" || fail "no version line"

scratch=$(mktemp -d)
pids=""
unit_started=""
cleanup() {
  [ -z "$unit_started" ] || $as_root systemctl stop ohmlet-exporter.service || true
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# GET over bash's /dev/tcp: get HOST PORT TARGET
get() {
  exec 3<>"/dev/tcp/$1/$2"
  printf 'GET %s HTTP/1.1\r\nHost: %s:%s\r\nConnection: close\r\n\r\n' "$3" "$1" "$2" >&3
  cat <&3
  exec 3<&-
}

/usr/bin/ohmlet-sim --port 0 >"$scratch/sim" &
pids="$pids $!"
for _ in $(seq 50); do [ -s "$scratch/sim" ] && break; sleep 0.1; done
sim_port=$(head -n 1 "$scratch/sim")
[ -n "$sim_port" ] || fail "the installed simulator did not start"

if [ -d /run/systemd/system ]; then
  $as_root systemctl daemon-reload
  $as_root systemctl start ohmlet-exporter.service
  unit_started=yes
  address=127.0.0.1:9737
else
  # The unit's own command line, with the options file it reads.
  exec_start=$(sed -n 's/^ExecStart=//p' /lib/systemd/system/ohmlet-exporter.service)
  # shellcheck disable=SC1091
  . /etc/default/ohmlet-exporter
  ${exec_start%% *} $ARGS >"$scratch/exporter" &
  pids="$pids $!"
  for _ in $(seq 50); do [ -s "$scratch/exporter" ] && break; sleep 0.1; done
  address=$(head -n 1 "$scratch/exporter")
fi
[ -n "$address" ] || fail "the installed exporter did not start"

reply=""
for _ in $(seq 50); do
  reply=$(get "${address%:*}" "${address##*:}" "/metrics?target=127.0.0.1:$sim_port" 2>/dev/null) && break
  sleep 0.1
done
printf '%s\n' "$reply" | grep -q '^ohmlet_up 1' || fail "the scrape gave no ohmlet_up 1: $reply"
printf '%s\n' "$reply" | grep -q '^ohmlet_port_batt_v{port="1"' || fail "no battery voltage: $reply"
# The packaged web configuration as it stands, beside a certificate made as
# docs/prometheus.md makes it: the installed exporter, with the libraries
# the package depends on, serves TLS and takes the example's password.
mkdir "$scratch/web"
cp /usr/share/doc/ohmlet/examples/web-config.yml "$scratch/web/"
(cd "$scratch/web" && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -days 825 -subj /CN=exporter.lan -addext subjectAltName=DNS:exporter.lan \
  -keyout server.key -out server.crt 2>/dev/null) || fail "openssl made no certificate"
/usr/bin/ohmlet-exporter --listen 127.0.0.1:0 --web.host exporter.lan \
  --web.config.file "$scratch/web/web-config.yml" >"$scratch/tls" &
pids="$pids $!"
for _ in $(seq 50); do [ -s "$scratch/tls" ] && break; sleep 0.1; done
tls_address=$(head -n 1 "$scratch/tls")
[ -n "$tls_address" ] || fail "the installed exporter did not start with the example web configuration"
tls_reply=$(printf 'GET /metrics?target=127.0.0.1:%s HTTP/1.1\r\nHost: exporter.lan\r\nAuthorization: Basic %s\r\nConnection: close\r\n\r\n' \
  "$sim_port" "$(printf '%s' 'prometheus:change me' | base64 -w0)" |
  timeout 20 openssl s_client -connect "$tls_address" -servername exporter.lan \
    -verify_hostname exporter.lan -verify_return_error -CAfile "$scratch/web/server.crt" -quiet \
    2>/dev/null) || true
printf '%s\n' "$tls_reply" | grep -q '^ohmlet_up 1' || fail "the scrape over TLS gave no ohmlet_up 1: $tls_reply"

echo "package test: passed (exporter at $address, $(printf '%s\n' "$reply" | grep -c '^ohmlet_') samples)"

# Enabled as the administrator enables it (systemctl works on the links even
# where systemd does not run), then purged: the purge takes the enablement
# away with the package, as deb-systemd-helper recorded it.
wants=/etc/systemd/system/multi-user.target.wants/ohmlet-exporter.service
state=/var/lib/systemd/deb-systemd-helper-enabled
$as_root systemctl enable ohmlet-exporter.service 2>/dev/null
[ -L "$wants" ] || fail "enabling the unit made no $wants"
cleanup
trap - EXIT INT TERM
$as_root apt-get purge -y ohmlet >/dev/null
[ ! -e "$wants" ] && [ ! -L "$wants" ] || fail "the purge left $wants"
left=$(find "$state" /etc/systemd/system -name 'ohmlet-exporter*' 2>/dev/null)
[ -z "$left" ] || fail "the purge left the unit's enablement: $left"
[ ! -e /etc/default/ohmlet-exporter ] || fail "the purge left /etc/default/ohmlet-exporter"
echo "package test: the purge removed the unit's enablement"
