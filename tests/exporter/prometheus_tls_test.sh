#!/bin/bash
# A real Prometheus scraping a simulated controller through the exporter
# over TLS with a client certificate and basic authentication, as
# docs/prometheus.md sets it up, and reading a field back through its query
# API; and every way in without them refused, with nothing fetched: the
# simulator behind the refused requests logs none. The certificates are made
# by the openssl command, the password's hash by mkpasswd; the clients of the
# refused requests are openssl s_client and bash's /dev/tcp.
# Usage: prometheus_tls_test.sh EXPORTER SIM PAGES_DIR MAKE_CERTIFICATES [PROMETHEUS]
set -eu
exporter=$1
sim=$2
pages=$3
make_certificates=$4
prometheus=${5:-prometheus}

scratch=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

fail() {
  echo "prometheus tls test: $*" >&2
  # Why Prometheus's scrapes failed, in its own words.
  [ -z "${web_port:-}" ] || plain_get 127.0.0.1 "$web_port" /api/v1/targets |
    grep -o '"lastError":"[^"]*"' >&2 || true
  for log in exporter.err prometheus.log; do
    [ ! -f "$scratch/$log" ] || { echo "== $log" >&2; tail -n 20 "$scratch/$log" >&2; }
  done
  exit 1
}

# start NAME COMMAND...: runs it in the background; its first line of output
# (the port or address it took) is in $scratch/NAME.
start() {
  name=$1
  shift
  "$@" >"$scratch/$name" 2>>"$scratch/$name.err" &
  pids="$pids $!"
  for _ in $(seq 100); do [ -s "$scratch/$name" ] && return; sleep 0.05; done
  fail "$name did not start"
}

# tls_get PATH [s_client options...]: a GET over TLS, as openssl s_client
# sends it; the answer, or nothing when the exporter refuses the connection.
tls_get() {
  path=$1
  shift
  printf 'GET %s HTTP/1.1\r\nHost: %s\r\n%sConnection: close\r\n\r\n' "$path" "$exporter_address" \
    "${authorization:-}" |
    timeout 20 openssl s_client -connect "$exporter_address" -CAfile "$scratch/ca.crt" \
      -quiet "$@" 2>/dev/null || true
}

plain_get() {
  exec 3<>"/dev/tcp/$1/$2"
  printf 'GET %s HTTP/1.1\r\nHost: %s:%s\r\nConnection: close\r\n\r\n' "$3" "$1" "$2" >&3
  timeout 20 cat <&3 || true
  exec 3<&-
}

sh "$make_certificates" "$scratch"
printf '%s' 'correct horse' >"$scratch/password"
hash=$(mkpasswd -m bcrypt -s <"$scratch/password")
cat >"$scratch/web.yml" <<CONFIG
tls_server_config:
  cert_file: server.crt
  key_file: server.key
  client_auth_type: RequireAndVerifyClientCert
  client_ca_file: ca.crt
basic_auth_users:
  prometheus: $hash
CONFIG

# The refused requests name the second controller only.
start sim1 "$sim" --port 0 --page "$pages/realistic.json"
start sim2 "$sim" --port 0 --log-requests "$scratch/refused.log"
start exporter "$exporter" --listen 127.0.0.1:0 --allow 127.0.0.1 --web.config.file "$scratch/web.yml"
exporter_address=$(head -n 1 "$scratch/exporter")
exporter_pid=${pids##* }
refused_target="/metrics?target=127.0.0.1:$(head -n 1 "$scratch/sim2")"
client=(-cert "$scratch/client.crt" -key "$scratch/client.key")
stranger=(-cert "$scratch/stranger.crt" -key "$scratch/stranger.key")
right="Authorization: Basic $(printf 'prometheus:%s' 'correct horse' | base64 -w0)"$'\r\n'
wrong="Authorization: Basic $(printf 'prometheus:%s' 'wrong horse' | base64 -w0)"$'\r\n'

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
check "no client certificate" "$(authorization=$right tls_get "$refused_target")" ''
check "a certificate of another authority" \
  "$(authorization=$right tls_get "$refused_target" "${stranger[@]}")" ''
check "no password" "$(tls_get "$refused_target" "${client[@]}")" \
  $'^HTTP/1.1 401 Unauthorized\r\n.*WWW-Authenticate: Basic realm="ohmlet-exporter"'
check "a wrong password" "$(authorization=$wrong tls_get "$refused_target" "${client[@]}")" \
  $'^HTTP/1.1 401 Unauthorized\r\n.*WWW-Authenticate: Basic realm="ohmlet-exporter"'
plain=$(plain_get "${exporter_address%:*}" "${exporter_address##*:}" "$refused_target")
case $plain in *HTTP/*) fail "plain HTTP was answered: $plain" ;; esac
# The right password and certificate pass, for the exporter's own counters.
check "the right password" "$(authorization=$right tls_get /metrics "${client[@]}")" \
  $'^HTTP/1.1 200 OK\r\n.*\nohmlet_exporter_scrapes_total 0\n'
[ ! -s "$scratch/refused.log" ] || fail "a refused request reached the controller: $(cat "$scratch/refused.log")"

# A free port for Prometheus: one the simulator was given, and gave back.
start probe "$sim" --port 0
web_port=$(head -n 1 "$scratch/probe")
kill "${pids##* }"
pids=${pids% *}

# The exporter's job as docs/prometheus.md gives it, and two that lack the
# password or the certificate, whose scrapes must fail.
job() {
  cat <<JOB
  - job_name: $1
    metrics_path: /metrics
    scheme: https
    tls_config:
      ca_file: $scratch/ca.crt
$2
    static_configs:
      - targets: [127.0.0.1:$3]
    relabel_configs:
      - source_labels: [__address__]
        target_label: __param_target
      - source_labels: [__param_target]
        target_label: instance
      - target_label: __address__
        replacement: $exporter_address
JOB
}
certificate="      cert_file: $scratch/client.crt
      key_file: $scratch/client.key"
{
  printf 'global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n'
  job ohmlet "$certificate
    basic_auth:
      username: prometheus
      password_file: $scratch/password" "$(head -n 1 "$scratch/sim1")"
  job wrong_password "$certificate
    basic_auth:
      username: prometheus
      password: wrong horse" "$(head -n 1 "$scratch/sim2")"
  job no_certificate "    basic_auth:
      username: prometheus
      password_file: $scratch/password" "$(head -n 1 "$scratch/sim2")"
} >"$scratch/prometheus.yml"
"$prometheus" --config.file="$scratch/prometheus.yml" --storage.tsdb.path="$scratch/data" \
  --web.listen-address="127.0.0.1:$web_port" >"$scratch/prometheus.log" 2>&1 &
pids="$pids $!"

# up by job, once every job has scraped, and the first controller's Buy_I
# through the exporter.
up_query='/api/v1/query?query=sum%20by%20(job)(up)'
for _ in $(seq 100); do
  up=$(plain_get 127.0.0.1 "$web_port" "$up_query" 2>/dev/null || true)
  case $up in *'"job":"ohmlet"},"value":['*'"1"]'*) ;; *) up="" ;; esac
  case $up in *wrong_password*) ;; *) up="" ;; esac
  case $up in *no_certificate*) break ;; esac
  sleep 0.2
done
value='\},"value":\[[0-9.]+,'
check "Prometheus's scrape with password and certificate" "$up" '"job":"ohmlet"'"$value"'"1"\]'
check "Prometheus's scrape with a wrong password" "$up" '"job":"wrong_password"'"$value"'"0"\]'
check "Prometheus's scrape without a certificate" "$up" '"job":"no_certificate"'"$value"'"0"\]'

answer=$(plain_get 127.0.0.1 "$web_port" '/api/v1/query?query=ohmlet_port_buy_i' 2>/dev/null || true)
check "the field read back" "$answer" \
  '"instance":"127\.0\.0\.1:'"$(head -n 1 "$scratch/sim1")"'"[^}]*'"$value"'"18"\]'
[ ! -s "$scratch/refused.log" ] || fail "a refused scrape reached the controller: $(cat "$scratch/refused.log")"

# SIGHUP reads the file again: one gone bad leaves the one before in force,
# with a line on standard error; a good one takes over.
# reload LINE: sends SIGHUP and waits for the exporter to write LINE.
reload() {
  lines=$(wc -l <"$scratch/exporter.err")
  kill -HUP "$exporter_pid"
  for _ in $(seq 100); do
    [ "$(wc -l <"$scratch/exporter.err")" -gt "$lines" ] && break
    sleep 0.05
  done
  check "the line at reload" "$(tail -n 1 "$scratch/exporter.err")" "$1"
}
cp "$scratch/web.yml" "$scratch/good.yml"
printf 'basic_auth_users:\n  prometheus: plain text\n' >>"$scratch/web.yml"
reload "^ohmlet-exporter: $scratch/web.yml: line 8: key 'basic_auth_users' appears twice in the file; the configuration read before stays\$"
check "the right password after a bad reload" \
  "$(authorization=$right tls_get /metrics "${client[@]}")" $'^HTTP/1.1 200 OK\r\n'
hash=$(printf '%s' 'battery staple' | mkpasswd -m bcrypt -s)
sed "s|prometheus: .*|prometheus: $hash|" "$scratch/good.yml" >"$scratch/web.yml"
reload "^ohmlet-exporter: read $scratch/web.yml again\$"
check "the old password after a reload" \
  "$(authorization=$right tls_get /metrics "${client[@]}")" $'^HTTP/1.1 401 Unauthorized\r\n'
authorization="Authorization: Basic $(printf 'prometheus:%s' 'battery staple' | base64 -w0)"$'\r\n'
check "the new password after a reload" "$(tls_get /metrics "${client[@]}")" $'^HTTP/1.1 200 OK\r\n'
echo "prometheus tls test: passed"
