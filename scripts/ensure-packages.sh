#!/bin/sh
# Makes sure the named Debian packages are installed: as root with apt-get,
# otherwise through sudo where present, otherwise prints the line to run.
# A machine that has them all is left alone at once. A name such as
# zlib1g-dev:arm64 asks for another architecture's package, which dpkg is
# told to take first. Another apt-get holding the lock is waited for.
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
wait_lock="-o DPkg::Lock::Timeout=900"
# Another architecture's packages need that architecture known to dpkg, and
# its package lists.
update=""
for package in $missing; do
  case $package in
    *:*)
      arch=${package##*:}
      if [ "$arch" != "$(dpkg --print-architecture)" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        $as_root dpkg --add-architecture "$arch"
        update=yes
      fi
      ;;
  esac
done
# shellcheck disable=SC2086
[ -z "$update" ] || $as_root apt-get $wait_lock update
# A fresh machine may have no package lists yet: fetch them once and retry.
# shellcheck disable=SC2086
$as_root apt-get $wait_lock install -y --no-install-recommends $missing ||
  { $as_root apt-get $wait_lock update &&
    $as_root apt-get $wait_lock install -y --no-install-recommends $missing; }
