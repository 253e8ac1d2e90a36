#!/bin/sh
# One poll end to end, beside other ways of doing the same job: a local nginx
# serves a generated status page as /Dev_status.cgi, and hyperfine times
#   ohmlet            the program itself;
#   C floor           bench/poll_floor.c, a minimal static C client;
#   curl | jq         the shell way;
#   python3           bench/poll.py, urllib and json.
# Each must first write the same four lines as ohmlet. The rounds run in one
# session, the order of the commands turning each round, and the table shows
# each command's median over all rounds with its ratios to the floor and to
# ohmlet.
#
#   bench/poll_bench.sh BUILD_DIR      (POLL_ROUNDS rounds, 4 by default)
set -eu
build_dir=${1:-build-bench}
bench_dir=$(cd "$(dirname "$0")" && pwd)
rounds=${POLL_ROUNDS:-4}

work=$(mktemp -d)
nginx_pid=""
clean_up() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 1' INT TERM

python3 "$bench_dir/status_page.py" >"$work/status.json"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# nginx with everything of its own in the work folder: no root needed, nothing
# written elsewhere. A worker started by root runs as nobody and must be able
# to read the page.
chmod 755 "$work"
mkdir "$work/temp"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  server {
    listen 127.0.0.1:$port;
    location = /Dev_status.cgi {
      default_type application/json;
      alias $work/status.json;
    }
  }
}
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
url="http://127.0.0.1:$port/Dev_status.cgi?Port=0"
tries=0
until curl -s -o /dev/null "$url"; do
  tries=$((tries + 1))
  if [ "$tries" -ge 100 ]; then
    echo "nginx did not start:" >&2
    cat "$work/error.log" >&2
    exit 1
  fi
  sleep 0.05
done

host="127.0.0.1:$port"
# The jq program does what the lookup does: each value from the first port
# whose field is a non-empty text, else 0.
jq_program='def pick(f): [.devstatus.ports[] | .[f] | select(. != null and . != "")][0] // 0;
  "\(pick("Buy_I"))\r\n\(pick("Sell_I"))\r\na while\r\nMATE3\r\n"'
printf '%s' "$jq_program" >"$work/poll.jq"

# Name, then the command as hyperfine runs it (no shell in between, so the
# figures hold only the programs' own cost).
set -- \
  "ohmlet" "$build_dir/driver/ohmlet $host Buy_I Sell_I 'a while' MATE3" \
  "C floor" "$build_dir/bench/poll_floor $host Buy_I Sell_I 'a while' MATE3" \
  "curl | jq" "sh -c 'curl -s $url | jq -j -f $work/poll.jq'" \
  "python3" "/usr/bin/python3 $bench_dir/poll.py $host Buy_I Sell_I 'a while' MATE3"

# Every command must write what ohmlet writes, byte for byte.
expected="$work/expected.txt"
sh -c "$2" >"$expected"
if [ "$(wc -l <"$expected")" -ne 4 ] || grep -qx "0.$(printf '\r')" "$expected"; then
  echo "ohmlet did not write four lines with values:" >&2
  od -c "$expected" >&2
  exit 1
fi
names=""
commands=""
while [ $# -gt 0 ]; do
  sh -c "$2" >"$work/got.txt"
  if ! cmp -s "$expected" "$work/got.txt"; then
    echo "$1 wrote other lines than ohmlet:" >&2
    od -c "$work/got.txt" >&2
    exit 1
  fi
  names="$names$1
"
  commands="$commands$2
"
  shift 2
done
echo "All four commands wrote the same four lines:"
sed 's/\r$/<CR><LF>/; s/^/   /' "$expected"

# Rounds: each runs all four, starting one further along the list each time.
count=$(printf '%s' "$commands" | wc -l)
round=1
while [ "$round" -le "$rounds" ]; do
  set --
  k=0
  while [ "$k" -lt "$count" ]; do
    line=$(( (k + round - 1) % count + 1 ))
    set -- "$@" -n "$(printf '%s' "$names" | sed -n "${line}p")" \
      "$(printf '%s' "$commands" | sed -n "${line}p")"
    k=$((k + 1))
  done
  hyperfine -N --style none --warmup 10 --min-runs 20 \
    --export-json "$work/round$round.json" "$@" >/dev/null 2>"$work/hyperfine.err" ||
    { cat "$work/hyperfine.err" >&2; exit 1; }
  round=$((round + 1))
done
python3 "$bench_dir/poll_table.py" "ohmlet" "C floor" "$work"/round*.json
