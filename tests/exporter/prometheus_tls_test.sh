#!/bin/bash
# A real Prometheus scraping simulated controllers through the exporter over
# TLS with basic authentication, and reading a field back through its query
# API: one exporter with docs/web-config.yml as it stands, scraped by the job
# of docs/prometheus-https.yml, and one that also requires a client
# certificate. Every way in without the password or the certificate is
# refused with nothing fetched: the simulator behind the refused requests
# logs none. Last, SIGHUP reads the file again. The certificates are made by
# the openssl command, the second password's hash by mkpasswd; the clients of
# the refused requests are openssl s_client and bash's /dev/tcp.
# Usage: prometheus_tls_test.sh EXPORTER SIM PAGES_DIR DOCS_DIR MAKE_CERTIFICATES [PROMETHEUS]
set -eu
exporter=$1
sim=$2
pages=$3
docs=$4
make_certificates=$5
prometheus=${6:-prometheus}

# shellcheck source-path=SCRIPTDIR source=processes.sh
. "$(dirname "$0")/processes.sh"

fail() {
  echo "prometheus tls test: $*" >&2
  # Why Prometheus's scrapes failed, in its own words.
  [ -z "${web_port:-}" ] || plain_get 127.0.0.1 "$web_port" /api/v1/targets |
    grep -o '"lastError":"[^"]*"' >&2 || true
  for log in exporter.err mtls.err prometheus.log; do
    [ ! -f "$scratch/$log" ] || { echo "== $log" >&2; tail -n 20 "$scratch/$log" >&2; }
  done
  exit 1
}

# tls_get ADDRESS PATH [s_client options...]: a GET over TLS, with the
# header line in $authorization (without its line end), as openssl s_client
# sends it; the answer, or nothing when the exporter refuses the connection.
tls_get() {
  address=$1
  path=$2
  shift 2
  printf 'GET %s HTTP/1.1\r\nHost: %s\r\n%sConnection: close\r\n\r\n' "$path" "$address" \
    "${authorization:+$authorization$'\r\n'}" |
    timeout 20 openssl s_client -connect "$address" -CAfile "$scratch/ca.crt" -quiet "$@" \
      2>/dev/null || true
}

# check WHAT ANSWER REGEX: the answer holds a match of the extended regular
# expression; the empty REGEX asks for an empty answer.
check() {
  if [ -z "$3" ]; then
    [ -z "$2" ] && return
  elif [[ $2 =~ $3 ]]; then
    return
  fi
  fail "$1: got '$(printf '%s' "$2" | head -c 300)'"
}

basic() { printf 'Authorization: Basic %s' "$(printf '%s' "$1" | base64 -w0)"; }

sh "$make_certificates" "$scratch"
# The documented file, beside the certificate and key it names; its
# password is "change me".
cp "$docs/web-config.yml" "$scratch/web.yml"
printf '%s' 'change me' >"$scratch/password"
right=$(basic 'prometheus:change me')
wrong=$(basic 'prometheus:change you')
# The second exporter's: a client certificate as well, and a password of
# mkpasswd's making.
mkdir "$scratch/client-auth"
cat >"$scratch/client-auth/web.yml" <<CONFIG
tls_server_config:
  cert_file: ../server.crt
  key_file: ../server.key
  client_auth_type: RequireAndVerifyClientCert
  client_ca_file: ../ca.crt
basic_auth_users:
  prometheus: $(printf '%s' 'change me' | mkpasswd -m bcrypt -s)
CONFIG

# The refused requests name the second controller only.
start sim1 "$sim" --port 0 --page "$pages/realistic.json"
start sim2 "$sim" --port 0 --log-requests "$scratch/refused.log"
start exporter "$exporter" --listen 127.0.0.1:0 --allow 127.0.0.1 --web.config.file "$scratch/web.yml"
exporter_pid=${pids##* }
start mtls "$exporter" --listen 127.0.0.1:0 --allow 127.0.0.1 --web.config.file "$scratch/client-auth/web.yml"
address=$(head -n 1 "$scratch/exporter")
mtls_address=$(head -n 1 "$scratch/mtls")
refused="/metrics?target=127.0.0.1:$(head -n 1 "$scratch/sim2")"
client=(-cert "$scratch/client.crt" -key "$scratch/client.key")
stranger=(-cert "$scratch/stranger.crt" -key "$scratch/stranger.key")
challenge=$'^HTTP/1.1 401 Unauthorized\r\n.*WWW-Authenticate: Basic realm="ohmlet-exporter"'

check "no password" "$(tls_get "$address" "$refused")" "$challenge"
check "a wrong password" "$(authorization=$wrong tls_get "$address" "$refused")" "$challenge"
check "the password of another scheme" \
  "$(authorization='Authorization: Bearer change me' tls_get "$address" "$refused")" \
  "$challenge"
plain=$(plain_get "${address%:*}" "${address##*:}" "$refused")
case $plain in *HTTP/*) fail "plain HTTP was answered: $plain" ;; esac
check "no client certificate" "$(authorization=$right tls_get "$mtls_address" "$refused")" ''
check "a certificate of another authority" \
  "$(authorization=$right tls_get "$mtls_address" "$refused" "${stranger[@]}")" ''
check "a client certificate without a password" \
  "$(tls_get "$mtls_address" "$refused" "${client[@]}")" "$challenge"
plain=$(plain_get "${mtls_address%:*}" "${mtls_address##*:}" "$refused")
case $plain in *HTTP/*) fail "plain HTTP was answered: $plain" ;; esac
# The right password (and certificate) pass, here for the exporters' own
# counters.
check "the right password" "$(authorization=$right tls_get "$address" /metrics)" \
  $'^HTTP/1.1 200 OK\r\n.*\nohmlet_exporter_scrapes_total 0\n'
check "the right password and certificate" \
  "$(authorization=$right tls_get "$mtls_address" /metrics "${client[@]}")" \
  $'^HTTP/1.1 200 OK\r\n.*\nohmlet_exporter_scrapes_total 0\n'
[ ! -s "$scratch/refused.log" ] ||
  fail "a refused request reached the controller: $(cat "$scratch/refused.log")"

# A free port for Prometheus.
web_port=$(free_port "$sim")

# The job of docs/prometheus-https.yml with this run's files, addresses and
# a 1 s interval; then jobs that lack the password or the certificate, whose
# scrapes must fail.
sed -e "s|/etc/prometheus/ohmlet-exporter-ca.crt|$scratch/ca.crt|" \
  -e "s|/etc/prometheus/ohmlet-exporter-password|$scratch/password|" \
  -e "s|exporter.lan:9737|$address|" -e 's/: [0-9]*s$/: 1s/' \
  -e "s|- 192.168.1.50 .*|- 127.0.0.1:$(head -n 1 "$scratch/sim1")|" -e '/- 192.168.1.51:8080/d' \
  "$docs/prometheus-https.yml" >"$scratch/prometheus.yml"
grep -q "$scratch/password" "$scratch/prometheus.yml" || fail "docs/prometheus-https.yml changed shape"
# job NAME EXPORTER CONTROLLER TLS_AND_AUTH_LINES
job() {
  cat <<JOB
  - job_name: $1
    scheme: https
$4
    static_configs:
      - targets: [127.0.0.1:$3]
    relabel_configs:
      - source_labels: [__address__]
        target_label: __param_target
      - target_label: __address__
        replacement: $2
JOB
}
ca="    tls_config:
      ca_file: $scratch/ca.crt"
certificate="$ca
      cert_file: $scratch/client.crt
      key_file: $scratch/client.key"
password="    basic_auth:
      username: prometheus
      password_file: $scratch/password"
{
  job wrong_password "$address" "$(head -n 1 "$scratch/sim2")" "$ca
    basic_auth:
      username: prometheus
      password: change you"
  job mtls "$mtls_address" "$(head -n 1 "$scratch/sim1")" "$certificate
$password"
  job no_certificate "$mtls_address" "$(head -n 1 "$scratch/sim2")" "$ca
$password"
} >>"$scratch/prometheus.yml"
"$prometheus" --config.file="$scratch/prometheus.yml" --storage.tsdb.path="$scratch/data" \
  --web.listen-address="127.0.0.1:$web_port" >"$scratch/prometheus.log" 2>&1 &
pids="$pids $!"

# up by job, once every job has scraped and both good ones have passed.
up_query='/api/v1/query?query=sum%20by%20(job)(up)'
value='\},"value":\[[0-9.]+,'
for _ in $(seq 100); do
  up=$(plain_get 127.0.0.1 "$web_port" "$up_query" 2>/dev/null || true)
  [[ $up =~ \"job\":\"ohmlet\"$value\"1\" && $up =~ \"job\":\"mtls\"$value\"1\" &&
    $up == *wrong_password* && $up == *no_certificate* ]] && break
  sleep 0.2
done
check "Prometheus's scrape with the password" "$up" '"job":"ohmlet"'"$value"'"1"\]'
check "Prometheus's scrape with the password and certificate" "$up" '"job":"mtls"'"$value"'"1"\]'
check "Prometheus's scrape with a wrong password" "$up" '"job":"wrong_password"'"$value"'"0"\]'
check "Prometheus's scrape without a certificate" "$up" '"job":"no_certificate"'"$value"'"0"\]'
answer=$(plain_get 127.0.0.1 "$web_port" '/api/v1/query?query=ohmlet_port_buy_i' 2>/dev/null || true)
for job in ohmlet mtls; do
  check "the field read back by job $job" "$answer" '"job":"'$job'"[^}]*'"$value"'"18"\]'
done
[ ! -s "$scratch/refused.log" ] ||
  fail "a refused scrape reached the controller: $(cat "$scratch/refused.log")"

# SIGHUP reads the file again: one gone bad leaves the one before in force,
# with a line on standard error; a good one takes over.
# reload REGEX: sends SIGHUP and checks the line the exporter writes then.
reload() {
  lines=$(wc -l <"$scratch/exporter.err")
  kill -HUP "$exporter_pid"
  for _ in $(seq 100); do
    [ "$(wc -l <"$scratch/exporter.err")" -gt "$lines" ] && break
    sleep 0.05
  done
  check "the line at reload" "$(tail -n 1 "$scratch/exporter.err")" "$1"
}
printf 'basic_auth_users:\n  prometheus: change me\n' >>"$scratch/web.yml"
reload "^ohmlet-exporter: $scratch/web.yml: line [0-9]+: key 'basic_auth_users' appears twice in the file; the configuration read before stays\$"
check "the right password after a bad reload" "$(authorization=$right tls_get "$address" /metrics)" \
  $'^HTTP/1.1 200 OK\r\n'
sed "s|prometheus: .*|prometheus: $(printf '%s' 'battery staple' | mkpasswd -m bcrypt -s)|" \
  "$docs/web-config.yml" >"$scratch/web.yml"
reload "^ohmlet-exporter: read $scratch/web.yml again\$"
check "the old password after a reload" "$(authorization=$right tls_get "$address" /metrics)" \
  "$challenge"
check "the new password after a reload" \
  "$(authorization=$(basic 'prometheus:battery staple') tls_get "$address" /metrics)" \
  $'^HTTP/1.1 200 OK\r\n'
echo "prometheus tls test: passed"
