#!/bin/sh
# Unpacks a -dev package of another architecture that cannot be installed
# beside the build machine's own (it is not "Multi-Arch: same"), into ROOT,
# for a cross build to link its static library. Only the static libraries,
# the headers and the link to the shared library are kept, that link made to
# point at the target's runtime package (installed as "Multi-Arch: same")
# for the dynamically linked Debian package; the package's CMake and
# pkg-config files are left out. Fetched with apt-get
# from the machine's own package sources, once per ROOT.
# Usage: scripts/unpack-foreign-dev.sh ARCH ROOT PACKAGE...
set -eu
arch=$1
root=$2
shift 2
mkdir -p "$root"
root=$(cd "$root" && pwd)
for package in "$@"; do
  [ -f "$root/.$package" ] && continue
  scratch=$(mktemp -d)
  (cd "$scratch" && apt-get download "$package:$arch" >/dev/null 2>&1) ||
    (cd "$scratch" && apt-get update >/dev/null && apt-get download "$package:$arch" >/dev/null)
  dpkg-deb -x "$scratch"/*.deb "$scratch/tree"
  (cd "$scratch/tree" && find usr/include usr/lib -name '*.h' -o -name '*.a' | while read -r file; do
    mkdir -p "$root/$(dirname "$file")"
    cp "$file" "$root/$file"
  done)
  (cd "$scratch/tree" && find usr/lib -type l -name '*.so' | while read -r link; do
    mkdir -p "$root/$(dirname "$link")"
    ln -sf "/$(dirname "$link")/$(readlink "$link")" "$root/$link"
  done)
  rm -rf "$scratch"
  : >"$root/.$package"
done
