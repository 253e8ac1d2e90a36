#!/bin/sh
# Installs a build into a scratch DESTDIR, checks that the program and its
# manual page land where GNUInstallDirs puts them, and that the page renders
# without a warning and names the project's version.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build_dir=$1
source_dir=$2
version=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

DESTDIR="$scratch/root" cmake --install "$build_dir" --prefix /opt/ohmlet >"$scratch/log"
prefix="$scratch/root/opt/ohmlet"

fail() {
  echo "install test: $*" >&2
  exit 1
}

[ -x "$prefix/bin/ohmlet" ] || fail "bin/ohmlet is missing or not executable"
for tool in ohmlet-fields ohmlet-sim ohmlet-exporter; do
  [ -x "$prefix/bin/$tool" ] || fail "bin/$tool is missing or not executable"
done
page="$prefix/share/man/man1/ohmlet.1"
[ -f "$page" ] || fail "share/man/man1/ohmlet.1 is missing"
cmp -s "$page" "$source_dir/docs/ohmlet.1" || fail "the installed page differs from docs/ohmlet.1"

# Nothing lands outside the prefix.
outside=$(find "$scratch/root" -type f ! -path "$prefix/*")
[ -z "$outside" ] || fail "files outside the prefix: $outside"

# The installed program runs: with no arguments it writes its usage help.
"$prefix/bin/ohmlet" | grep -q "OHMLET.EXE v$version " || fail "installed ohmlet shows no v$version"

grep -q "^\.TH OHMLET 1 .*\"ohmlet $version\"" "$page" || fail "the page does not name version $version"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man reports: $warnings"
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS ARGUMENTS OUTPUT "EXIT STATUS" FAULTS EXAMPLES; do
  printf '%s\n' "$rendered" | grep -q "^$section\$" || fail "the page has no $section section"
done
echo "install test: passed"
