#!/bin/bash
# Checks a Debian package built for ARM without installing it: lists its
# contents (dpkg-deb -c), checks its architecture, that each of its programs
# is a stripped, dynamically linked executable for that machine, and runs
# the packaged programs under qemu-user with the target's libraries (-L):
# ohmlet polls the build machine's simulator and writes what the native
# ohmlet writes, the native ohmlet polls the packaged simulator, and the
# exporter and ohmlet-fields give their versions. Debian 12's qemu-user
# cannot run a dynamically linked program that starts a thread (it hangs on
# arm64 and crashes on armhf), so the exporter serves no scrape here: the
# static cross build's tests scrape it under the emulator.
# Usage: cross_package_test.sh ARCH PACKAGE.deb LINUX_BUILD_DIR
set -eu
arch=$1
package=$2
linux_build=$(cd "$3" && pwd)

fail() {
  echo "cross package test ($arch): $*" >&2
  exit 1
}

case $arch in
  arm64) machine="ARM aarch64" triplet=aarch64-linux-gnu emulator=qemu-aarch64-static ;;
  armhf) machine="ARM, EABI5" triplet=arm-linux-gnueabihf emulator=qemu-arm-static ;;
  *) fail "no such ARM architecture" ;;
esac

echo "== dpkg-deb -c $package"
dpkg-deb -c "$package"
[ "$(dpkg-deb -f "$package" Architecture)" = "$arch" ] || fail "the package is not for $arch"

scratch=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM
dpkg-deb -x "$package" "$scratch/root"

echo "== file type of each program"
for program in ohmlet ohmlet-fields ohmlet-sim ohmlet-exporter; do
  path=$scratch/root/usr/bin/$program
  [ -x "$path" ] || fail "usr/bin/$program is missing or not executable"
  type=$(file -b "$path")
  echo "   $program: $type"
  case $type in *"$machine"*) ;; *) fail "$program is not for $machine" ;; esac
  case $type in *"dynamically linked"*) ;; *) fail "$program is not dynamically linked" ;; esac
  case $type in *"not stripped"*) fail "$program is not stripped" ;; *", stripped"*) ;; *)
    fail "$program: file does not say it is stripped" ;;
  esac
done

run() {
  "$emulator" -L "/usr/$triplet" "$scratch/root/usr/bin/$1" "${@:2}"
}

"$linux_build/sim/ohmlet-sim" --port 0 --clock 12:00 >"$scratch/sim" &
pids="$pids $!"
for _ in $(seq 50); do [ -s "$scratch/sim" ] && break; sleep 0.1; done
host=127.0.0.1:$(head -n 1 "$scratch/sim")

echo "== the packaged ohmlet polls the simulator on $host"
"$linux_build/driver/ohmlet" "$host" Batt_V Out_I@CC+ "a while" MATE3 >"$scratch/expected"
[ -s "$scratch/expected" ] || fail "the native ohmlet wrote nothing"
run ohmlet "$host" Batt_V Out_I@CC+ "a while" MATE3 >"$scratch/out"
cmp -s "$scratch/expected" "$scratch/out" || fail "the report differs: $(od -c "$scratch/out")"

echo "== the native ohmlet polls the packaged simulator"
run ohmlet-sim --port 0 --clock 12:00 >"$scratch/packaged-sim" &
pids="$pids $!"
for _ in $(seq 100); do [ -s "$scratch/packaged-sim" ] && break; sleep 0.1; done
packaged_host=127.0.0.1:$(head -n 1 "$scratch/packaged-sim")
"$linux_build/driver/ohmlet" "$packaged_host" Batt_V Out_I@CC+ "a while" MATE3 >"$scratch/out"
cmp -s "$scratch/expected" "$scratch/out" || fail "the packaged simulator's report: $(od -c "$scratch/out")"

echo "== the packaged exporter and ohmlet-fields give their versions"
run ohmlet-exporter --version | grep -qx "ohmlet-exporter [0-9.]*" || fail "the exporter's version"
run ohmlet-fields --version | grep -q "^ohmlet-fields [0-9.]*" || fail "ohmlet-fields' version"
echo "cross package test ($arch): passed"
