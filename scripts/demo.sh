#!/bin/sh
# Shows what a grapher sees: the usage help, then one report.
set -eu
build_dir=${1:-build}
ohmlet="$build_dir/driver/ohmlet"

echo "== ohmlet with no arguments: the usage help"
"$ohmlet"
echo
echo "== ohmlet 127.0.0.1 Buy_I Sell_I \"a while\" MATE3"
"$ohmlet" 127.0.0.1 Buy_I Sell_I "a while" MATE3 | od -c | sed -n 1,5p
