#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over the product code:
# tidy.sh BUILD_DIR [FOLDER...]. BUILD_DIR is a configured build tree, whose
# compile_commands.json says how each file compiles. The folders are the
# library folders of cmake/folders.cmake unless named (tests/, bench/ and
# fuzz/ are not product code); their sources are checked, and the project's
# headers those include, JOBS at a time (every core by default). Any finding
# fails the run.
set -eu
build_dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd -P)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
clang_tidy=$(command -v "${CLANG_TIDY:-clang-tidy}")

if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "tidy: $build_dir/compile_commands.json is missing; configure $build_dir first" >&2
  exit 1
fi
build_dir=$(cd "$build_dir" && pwd -P)
# The database names files by the source folder as the build tree knows it.
source_dir=$(sed -n 's/^ohmlet_SOURCE_DIR:STATIC=//p' "$build_dir/CMakeCache.txt")
if [ -z "$source_dir" ] || [ "$(cd "$source_dir" && pwd -P)" != "$root" ]; then
  echo "tidy: $build_dir is not a build tree of $root" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  # shellcheck disable=SC2046
  set -- $(cmake -P "$root/cmake/print_folders.cmake")
fi

# One pattern picks the sources to check and the headers to report on.
escaped=$(printf '%s' "$source_dir" | sed 's/[]\\.^$*+?{}[|()]/\\&/g')
folders=$(echo "$*" | tr ' ' '|')
pattern="^$escaped/($folders)/"
files=$(grep -oE "\"file\": \"$escaped/($folders)/[^\"]*\"" "$build_dir/compile_commands.json" |
  sort -u | wc -l)
if [ "$files" -eq 0 ]; then
  echo "tidy: no sources of $* in $build_dir/compile_commands.json" >&2
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
started=$(date +%s)
status=0
# A Release tree defines NDEBUG; taking it away again lets the checks see
# what each assert holds.
run-clang-tidy -clang-tidy-binary "$clang_tidy" -quiet -j "$jobs" -p "$build_dir" \
  -extra-arg=-UNDEBUG -header-filter="$pattern" "$pattern" >"$log" 2>&1 || status=$?
seconds=$(($(date +%s) - started))

# What is left once the command lines and the counts of the warnings left
# out (those in Boost's and the library's headers) are gone: the findings.
escape=$(printf '\033')
[ -t 1 ] || sed -i "s/$escape\[[0-9;]*m//g" "$log"
grep -v -e "^$clang_tidy " -e '^[0-9]* warnings\{0,1\} generated\.$' \
  -e '^[0-9]* warnings\{0,1\} treated as errors\{0,1\}$' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "tidy: the findings above, in $files files of $*, fail the check ($seconds s)" >&2
  exit 1
fi
echo "tidy: no findings in $files files of $* ($seconds s)"
