# shellcheck shell=bash
# What the exporter's shell tests share, sourced by them (bash): a scratch
# folder and the background processes, both gone at the end; start, which
# waits for a program's first line; and plain_get, an HTTP GET over bash's
# /dev/tcp, so that no HTTP client is needed. The test defines fail.
scratch=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# start NAME COMMAND...: runs it in the background; its first line of output
# (the port or address it took) is in $scratch/NAME, its standard error in
# $scratch/NAME.err.
start() {
  name=$1
  shift
  "$@" >"$scratch/$name" 2>>"$scratch/$name.err" &
  pids="$pids $!"
  for _ in $(seq 100); do [ -s "$scratch/$name" ] && return; sleep 0.05; done
  fail "$name did not start"
}

# plain_get HOST PORT TARGET: the whole answer to a GET; a server that
# closes the connection before it has the whole request (a TLS listener
# does) makes the write fail, not the test.
plain_get() {
  exec 3<>"/dev/tcp/$1/$2"
  (
    trap '' PIPE
    printf 'GET %s HTTP/1.1\r\nHost: %s:%s\r\nConnection: close\r\n\r\n' "$3" "$1" "$2" >&3
  ) 2>/dev/null || true
  timeout 20 cat <&3 || true
  exec 3<&-
}

# A free port: one the simulator SIM was given, and gave back.
free_port() {
  start probe "$1" --port 0
  kill "${pids##* }"
  pids=${pids% *}
  head -n 1 "$scratch/probe"
}
