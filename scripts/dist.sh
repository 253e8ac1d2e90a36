#!/bin/sh
# The release artifacts in DIST_DIR: the Debian package of each architecture
# (made before, ./ohmlet_VERSION_ARCH.deb), a tarball of static programs with
# the manual pages and the examples for each, the Windows zip, and
# SHA256SUMS over them all.
# Usage: scripts/dist.sh DIST_DIR NATIVE_ARCH CROSS_ARCH...
set -eu
dist=$1
native=$2
shift 2
version=$(sed -n 's/^project(ohmlet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Every file's time in the tarballs is the last commit's, so that two runs
# give the same bytes.
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)
rm -rf "$dist"
mkdir -p "$dist"

for arch in "$native" "$@"; do
  cp "ohmlet_${version}_$arch.deb" "$dist/"
  # Every program static: a cross build links them all so; the native one is
  # told to.
  tree=build-dist/$arch
  if [ ! -f "$tree/build.ninja" ]; then
    if [ "$arch" = "$native" ]; then
      how="-DCMAKE_EXE_LINKER_FLAGS=-static"
    else
      # The libraries that cannot be installed for a foreign architecture
      # are unpacked beside the cross build (make deps-ARCH).
      how="-DCMAKE_TOOLCHAIN_FILE=cmake/$arch.cmake -DOHMLET_FOREIGN_ROOT=$PWD/build-$arch-foreign"
    fi
    # shellcheck disable=SC2086 # $how is one or two options
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOHMLET_BUILD_TESTS=OFF $how \
      >/dev/null
  fi
  cmake --build "$tree" >/dev/null 2>&1 || cmake --build "$tree"
  folder=ohmlet-$version-linux-$arch
  stage=$tree/stage
  rm -rf "$stage"
  DESTDIR="$stage/root" cmake --install "$tree" --prefix /usr/local --strip >/dev/null
  mkdir -p "$stage/$folder"
  cp -R "$stage/root/usr/local/." "$stage/$folder/"
  cp README.md LICENSE "$stage/$folder/"
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -C "$stage" \
    -czf "$dist/$folder.tar.gz" "$folder"
done

windows=${WINDOWS_BUILD_DIR:-build-windows}
if [ ! -f "$windows/build.ninja" ]; then
  cmake -S . -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
fi
cmake --build "$windows" >/dev/null
cp "$windows/ohmlet-$version-windows-x64.zip" "$dist/"

sums=$(cd "$dist" && sha256sum -- *)
printf '%s\n' "$sums" >"$dist/SHA256SUMS"
(cd "$dist" && sha256sum -c --quiet SHA256SUMS)
ls -l "$dist"
