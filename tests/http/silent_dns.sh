#!/bin/sh
# Runs a test program where no DNS query is ever answered: in user, network
# and mount namespaces of its own, with the loopback up and /etc/resolv.conf
# naming 127.0.0.1, where the test keeps port 53 open and silent, so that the
# system's lookup of a name hangs for real until the resolver gives up.
# Where such namespaces cannot be made, the program runs as it is, and the
# cases that need a silent DNS skip.
#   silent_dns.sh PROGRAM [ARG...]
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:4 attempts:1\n' >"$work/resolv.conf"
if command -v ip >/dev/null && unshare -rnm true 2>/dev/null; then
  # The inner script expands its own arguments.
  # shellcheck disable=SC2016
  OHMLET_SILENT_DNS=1 unshare -rnm sh -c \
    'ip link set lo up && mount --bind "$1" /etc/resolv.conf && shift && "$@"' \
    sh "$work/resolv.conf" "$@"
else
  echo "silent_dns.sh: no namespaces to make a silent DNS in; the cases that need one skip" >&2
  "$@"
fi
