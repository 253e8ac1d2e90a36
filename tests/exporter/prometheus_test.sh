#!/bin/bash
# A real Prometheus scraping two simulated controllers through the exporter,
# with the multi-target relabelling of docs/prometheus.yml: waits for the
# scrapes and reads a field of each controller back through Prometheus's
# query API. bash for its /dev/tcp, so that no HTTP client is needed.
# Usage: prometheus_test.sh EXPORTER SIM PAGES_DIR [PROMETHEUS]
set -eu
exporter=$1
sim=$2
pages=$3
prometheus=${4:-prometheus}

# shellcheck source-path=SCRIPTDIR source=processes.sh
. "$(dirname "$0")/processes.sh"

fail() {
  echo "prometheus test: $*" >&2
  [ ! -f "$scratch/prometheus.log" ] || tail -n 20 "$scratch/prometheus.log" >&2
  exit 1
}

# The second controller's page differs from the first in its grid current.
sed 's/"Buy_I": 18/"Buy_I": 7/' "$pages/realistic.json" >"$scratch/second.json"
start sim1 "$sim" --port 0 --page "$pages/realistic.json"
start sim2 "$sim" --port 0 --page "$scratch/second.json"
start exporter "$exporter" --listen 127.0.0.1:0 --allow 127.0.0.1
exporter_address=$(head -n 1 "$scratch/exporter")
# A free port for Prometheus.
web_port=$(free_port "$sim")

cat >"$scratch/prometheus.yml" <<CONFIG
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: ohmlet
    metrics_path: /metrics
    static_configs:
      - targets: [127.0.0.1:$(head -n 1 "$scratch/sim1"), 127.0.0.1:$(head -n 1 "$scratch/sim2")]
    relabel_configs:
      - source_labels: [__address__]
        target_label: __param_target
      - source_labels: [__param_target]
        target_label: instance
      - target_label: __address__
        replacement: $exporter_address
CONFIG
"$prometheus" --config.file="$scratch/prometheus.yml" --storage.tsdb.path="$scratch/data" \
  --web.listen-address="127.0.0.1:$web_port" >"$scratch/prometheus.log" 2>&1 &
pids="$pids $!"

# ohmlet_port_buy_i, URL-encoded, by instance.
query='/api/v1/query?query=sum%20by%20(instance)(ohmlet_port_buy_i)'
for _ in $(seq 100); do
  answer=$(plain_get 127.0.0.1 "$web_port" "$query" 2>/dev/null || true)
  case $answer in
    *'"value":['*'"18"]'*'"value":['*'"7"]'* | *'"value":['*'"7"]'*'"value":['*'"18"]'*) break ;;
  esac
  sleep 0.2
done
case $answer in
  *"\"instance\":\"127.0.0.1:$(head -n 1 "$scratch/sim1")\"},\"value\":["*'"18"]'*) ;;
  *) fail "the first controller's Buy_I did not come back as 18: $answer" ;;
esac
case $answer in
  *"\"instance\":\"127.0.0.1:$(head -n 1 "$scratch/sim2")\"},\"value\":["*'"7"]'*) ;;
  *) fail "the second controller's Buy_I did not come back as 7: $answer" ;;
esac
up=$(plain_get 127.0.0.1 "$web_port" '/api/v1/query?query=min(ohmlet_up)' 2>/dev/null || true)
case $up in *'"1"]'*) ;; *) fail "ohmlet_up is not 1 for both: $up" ;; esac
echo "prometheus test: passed"
