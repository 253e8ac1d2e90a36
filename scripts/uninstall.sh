#!/bin/sh
# Removes what `make install` installed under PREFIX (and DESTDIR): the files
# that the build's install step lays down, learnt by running it into a
# scratch folder, and then the project's own folders where they are left
# empty. Folders that other software shares (bin, share/man/man1) stay.
# Usage: scripts/uninstall.sh BUILD_DIR PREFIX [DESTDIR]
set -eu
build=$1
prefix=$2
destdir=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
DESTDIR="$scratch/root" cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$scratch/root" && find . -type f -o -type l) | while IFS= read -r file; do
  path="$destdir${file#.}"
  if [ -e "$path" ] || [ -L "$path" ]; then
    rm -f "$path"
    echo "removed $path"
  fi
done
for folder in share/doc/ohmlet/examples share/doc/ohmlet; do
  rmdir "$destdir$prefix/$folder" 2>/dev/null || true
done
