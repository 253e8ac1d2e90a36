#!/bin/sh
# Makes sure the named Debian packages are installed: as root with apt-get,
# otherwise through sudo where present, otherwise prints the line to run.
# A machine that has them all is left alone at once.
set -eu

missing=""
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "ohmlet needs these Debian packages; install them with:" >&2
  echo "  apt-get install -y$missing" >&2
  exit 1
fi

echo "Installing Debian packages:$missing"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have no package lists yet: fetch them once and retry.
# shellcheck disable=SC2086
$as_root apt-get install -y --no-install-recommends $missing ||
  { $as_root apt-get update && $as_root apt-get install -y --no-install-recommends $missing; }
