#!/bin/sh
# Installs a build into a scratch DESTDIR, checks that the programs and their
# manual pages land where GNUInstallDirs puts them, that each page renders
# without a warning and names the project's version, that MRTG runs the
# installed example, which names the program where the prefix put it, and
# that make uninstall's script takes it all away again.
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
# Every manual page in docs/ is installed as it stands.
man_dir="$prefix/share/man/man1"
for source in "$source_dir"/docs/*.1; do
  name=$(basename "$source")
  [ -f "$man_dir/$name" ] || fail "share/man/man1/$name is missing"
  cmp -s "$man_dir/$name" "$source" || fail "the installed $name differs from docs/$name"
done
for name in ohmlet-fields.1 ohmlet-sim.1; do
  [ -f "$man_dir/$name" ] || fail "share/man/man1/$name is missing"
done
page="$man_dir/ohmlet.1"
examples="$prefix/share/doc/ohmlet/examples"
cmp -s "$examples/rrd-day-graph.sh" "$source_dir/docs/rrd-day-graph.sh" ||
  fail "share/doc/ohmlet/examples/rrd-day-graph.sh is missing or differs from docs/"
[ -x "$examples/rrd-day-graph.sh" ] || fail "the installed rrd-day-graph.sh is not executable"

# Nothing lands outside the prefix.
outside=$(find "$scratch/root" -type f ! -path "$prefix/*")
[ -z "$outside" ] || fail "files outside the prefix: $outside"

# The installed program runs: with no arguments it writes its usage help.
"$prefix/bin/ohmlet" | grep -q "OHMLET.EXE v$version " || fail "installed ohmlet shows no v$version"

# The example runs /opt/ohmlet/bin/ohmlet, staged under DESTDIR here.
sh "$source_dir/tests/install/mrtg_example_test.sh" "$examples/mrtg.cfg" /opt/ohmlet/bin/ohmlet \
  "$prefix/bin/ohmlet" "$prefix/bin/ohmlet-sim" >"$scratch/mrtg" 2>&1 ||
  fail "the installed MRTG example: $(cat "$scratch/mrtg")"

# Each page names the version and renders without a warning.
for each in "$man_dir"/*.1; do
  grep -q "^\.TH [A-Z-]* 1 .*\"ohmlet $version\"" "$each" ||
    fail "$(basename "$each") does not name version $version"
  warnings=$(MANWIDTH=80 man --warnings -l "$each" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man reports on $(basename "$each"): $warnings"
done
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS ARGUMENTS OUTPUT "EXIT STATUS" FAULTS EXAMPLES; do
  printf '%s\n' "$rendered" | grep -q "^$section\$" || fail "the page has no $section section"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS"; do
  for name in ohmlet-fields.1 ohmlet-sim.1; do
    MANWIDTH=80 man -l "$man_dir/$name" 2>/dev/null | grep -q "^$section\$" ||
      fail "$name has no $section section"
  done
done
printf '%s\n' "$rendered" | grep -q "ohmlet-fields(1)" || fail "ohmlet.1 does not refer to ohmlet-fields(1)"

# make uninstall's script takes away every installed file and the project's
# own folders, and leaves a file of someone else's beside them.
: >"$prefix/bin/other-program"
sh "$source_dir/scripts/uninstall.sh" "$build_dir" /opt/ohmlet "$scratch/root" >"$scratch/uninstall" ||
  fail "uninstall: $(cat "$scratch/uninstall")"
left=$(find "$scratch/root" -type f ! -path "$prefix/bin/other-program")
[ -z "$left" ] || fail "uninstall left: $left"
[ -e "$prefix/bin/other-program" ] || fail "uninstall removed a file it had not installed"
[ ! -d "$prefix/share/doc/ohmlet" ] || fail "uninstall left share/doc/ohmlet"
echo "install test: passed"
