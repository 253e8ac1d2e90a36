#!/bin/sh
# Builds the Debian package for one architecture in its own tree, checks it
# with lintian and copies it to ./ohmlet_VERSION_ARCH.deb. The build
# machine's own architecture is built natively; another with the toolchain
# file cmake/ARCH.cmake, dpkg-shlibdeps reading that architecture's
# multiarch libraries.
# Usage: scripts/package.sh ARCH BUILD_DIR
set -eu
arch=$1
dir=$2
toolchain=""
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  toolchain="-DCMAKE_TOOLCHAIN_FILE=cmake/$arch.cmake -DOHMLET_FOREIGN_ROOT=${OHMLET_FOREIGN_ROOT:-}"
fi
# Linked dynamically, zlib included, as Debian's policy asks.
if [ ! -f "$dir/build.ninja" ]; then
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release $toolchain \
    -DOHMLET_BUILD_TESTS=OFF -DOHMLET_PACKAGE=ON -DOHMLET_STATIC=OFF
fi
cmake --build "$dir"
rm -f "$dir"/package/ohmlet_*.deb ohmlet_*_"$arch".deb
(cd "$dir" && DEB_HOST_ARCH=$arch cpack -G DEB >/dev/null)
cp "$dir"/package/ohmlet_*_"$arch".deb .
# lintian fails the package on an error (docs/install.md, "The Debian package").
lintian --fail-on error --info ohmlet_*_"$arch".deb
ls ohmlet_*_"$arch".deb
