# The two commands of the README, and the ones around them.
#   make demo   build, then run ohmlet against the bundled controller simulator
#   make test   build, then run every test, then all of them again built with
#               the address and undefined-behaviour sanitizers
#   make install  build, then install under PREFIX (default /usr/local); DESTDIR is honoured
#   make bench  build the benchmarks in a Release tree of their own and run them,
#               then time one poll end to end against a local nginx, and load
#               the exporter beside the blackbox exporter: under load, at
#               fleet scale, against hostile peers, and for a long soak (last)
#   make bench-fleet, bench-hostile, bench-soak  one of those exporter benches alone
#   make fuzz   run each fuzz target for FUZZ_SECONDS (default 60) under clang
#   make tidy   run clang-tidy with the checks of .clang-tidy over the product code
#   make uninstall  remove what make install installed under the same PREFIX and DESTDIR
#   make windows  cross-build the four programs, the zip and the unit tests for Windows with MinGW-w64
#   make windows-test  run them under Wine: the unit tests, ohmlet.exe against the Linux
#               simulator and the Windows one, the exporter scraped
#   make arm64, make armhf  cross-build everything for ARM Linux, statically, and run the tests
#               under qemu-user (called by path: no binfmt handler is registered)
#   make package  build the Debian package ./ohmlet_VERSION_ARCH.deb and check it with lintian;
#               ARCH=arm64 or ARCH=armhf (or make package-arm64, package-armhf) for ARM
#   make package-test  install that package with apt-get and scrape the installed exporter
#   make package-cross-test  the ARM packages: contents listed, each program's file type and a poll
#   make dist   every release artifact in dist/, with SHA256SUMS
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
BENCH_DIR ?= build-bench
WINDOWS_BUILD_DIR ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev libboost-dev libgtest-dev clang-format \
  zlib1g-dev locales mrtg rrdtool librrds-perl man-db groff-base prometheus \
  libssl-dev libyaml-cpp-dev libcrypt-dev openssl whois
BENCH_PACKAGES := $(PACKAGES) libbenchmark-dev rapidjson-dev nlohmann-json3-dev \
  nginx hyperfine curl jq python3 wrk prometheus-blackbox-exporter
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest libz-mingw-w64-dev
WINE_PACKAGES := wine wine64 curl
PREFIX ?= /usr/local

# ARM Linux: Debian's cross compilers, the target's multiarch -dev packages
# (dpkg --add-architecture first; scripts/ensure-packages.sh does it) and
# qemu-user-static. OpenSSL, crypt and yaml-cpp are for the exporter's web
# configuration; libyaml-cpp-dev cannot be installed beside the build
# machine's own, so its static library is unpacked into the build tree.
CROSS_ARCHES := arm64 armhf
CROSS_COMPILER_arm64 := g++-aarch64-linux-gnu
CROSS_COMPILER_armhf := g++-arm-linux-gnueabihf
CROSS_TARGET_PACKAGES := zlib1g-dev libgtest-dev libstdc++6 libssl-dev libcrypt-dev libyaml-cpp0.7
CROSS_UNPACKED_PACKAGES := libyaml-cpp-dev
ARCH ?= $(shell dpkg --print-architecture 2>/dev/null || echo amd64)

# glibc hands blocks above 32 MB back to the kernel on free but keeps smaller
# ones, so repeated runs of a large case would pay for fresh pages that a small
# case never sees. These settings keep freed memory in the process at every
# size, so that figures for different sizes compare like with like. Run with
# BENCH_ENV= to measure with the allocator's defaults. The peak memory
# benchmark always runs with them: what it measures is the processes it
# starts, which would count the memory it kept.
BENCH_ENV ?= GLIBC_TUNABLES=glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=4294967296
BENCH_ARGS ?=

.PHONY: all build test test-sanitized demo bench bench-build bench-fleet bench-hostile bench-soak \
  fuzz install uninstall windows windows-test deps \
  deps-windows deps-wine format tidy clean package package-test package-cross-test dist \
  $(CROSS_ARCHES) $(CROSS_ARCHES:%=deps-%) $(CROSS_ARCHES:%=package-%) package-amd64

all: build

deps:
	@scripts/ensure-packages.sh $(PACKAGES)

deps-windows:
	@scripts/ensure-packages.sh $(PACKAGES) $(WINDOWS_PACKAGES)

deps-wine:
	@scripts/ensure-packages.sh $(WINE_PACKAGES)

$(CROSS_ARCHES:%=deps-%): deps-%:
	@scripts/ensure-packages.sh $(PACKAGES) $(CROSS_COMPILER_$*) qemu-user-static file \
	  $(CROSS_TARGET_PACKAGES:%=%:$*)
	@scripts/unpack-foreign-dev.sh $* build-$*-foreign $(CROSS_UNPACKED_PACKAGES)

# The whole test suite under the emulator but the tests that need a build
# machine program to start ours (MRTG, Prometheus, the install test).
$(CROSS_ARCHES): %: deps-%
	@test -f build-$*/build.ninja || cmake -S . -B build-$* -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/$*.cmake -DOHMLET_FOREIGN_ROOT=$(CURDIR)/build-$*-foreign
	@cmake --build build-$*
	@ctest --test-dir build-$* --output-on-failure -j $(JOBS)

build: deps
	@test -f $(BUILD_DIR)/build.ninja || cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	@cmake --build $(BUILD_DIR)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitized

# The same tests built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer; a report from any test or any program a test
# runs fails the pass.
test-sanitized: deps
	@test -f $(SANITIZE_DIR)/build.ninja || CXX=clang++ cmake -S . -B $(SANITIZE_DIR) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOHMLET_SANITIZE=ON
	@cmake --build $(SANITIZE_DIR)
	@scripts/test-sanitized.sh $(SANITIZE_DIR) $(JOBS)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

bench-build:
	@scripts/ensure-packages.sh $(BENCH_PACKAGES)
	@test -f $(BENCH_DIR)/build.ninja || cmake -S . -B $(BENCH_DIR) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DOHMLET_BUILD_BENCH=ON -DOHMLET_BUILD_TESTS=OFF
	@cmake --build $(BENCH_DIR)

bench: bench-build
	@for program in $(BENCH_DIR)/bench/*_bench; do \
	  bench_env="$(BENCH_ENV)"; \
	  case $$program in */peak_memory_bench) bench_env=;; esac; \
	  echo "== $$program"; env $$bench_env $$program $(BENCH_ARGS) || exit 1; \
	done
	@echo "== bench/poll_bench.sh"
	@bench/poll_bench.sh $(BENCH_DIR)
	@echo "== bench/exporter_bench.sh"
	@bench/exporter_bench.sh $(BENCH_DIR)
	@$(MAKE) --no-print-directory bench-fleet bench-hostile bench-soak

# The exporter benches of docs/benchmarks.md, each alone; SOAK_SECONDS sets
# the soak's length (1800 by default).
bench-fleet: bench-build
	@echo "== bench/exporter_fleet.sh"
	@bench/exporter_fleet.sh $(BENCH_DIR)

bench-hostile: bench-build
	@echo "== bench/exporter_hostile.sh"
	@bench/exporter_hostile.sh $(BENCH_DIR)

bench-soak: bench-build
	@echo "== bench/exporter_soak.sh"
	@bench/exporter_soak.sh $(BENCH_DIR)

windows: deps-windows
	@test -f $(WINDOWS_BUILD_DIR)/build.ninja || cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	@cmake --build $(WINDOWS_BUILD_DIR)

windows-test: windows build deps-wine
	@tests/windows/run.sh $(WINDOWS_BUILD_DIR) $(BUILD_DIR)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall: build
	@scripts/uninstall.sh $(BUILD_DIR) "$(PREFIX)" "$(DESTDIR)"

PACKAGE_DIR ?= build-package
PACKAGE_PACKAGES := $(PACKAGES) dpkg-dev lintian

# Linked dynamically, zlib included, as Debian's policy asks. lintian fails
# the package on an error (docs/install.md, "The Debian package").
package: package-$(ARCH)

package-amd64:
	@scripts/ensure-packages.sh $(PACKAGE_PACKAGES)
	@scripts/package.sh amd64 $(PACKAGE_DIR)

$(CROSS_ARCHES:%=package-%): package-%: deps-%
	@scripts/ensure-packages.sh $(PACKAGE_PACKAGES)
	@OHMLET_FOREIGN_ROOT=$(CURDIR)/build-$*-foreign scripts/package.sh $* $(PACKAGE_DIR)-$*

package-test: package-amd64
	@tests/install/package_test.sh ./ohmlet_*_amd64.deb

package-cross-test: $(CROSS_ARCHES:%=package-%) build
	@for arch in $(CROSS_ARCHES); do \
	  tests/install/cross_package_test.sh $$arch ./ohmlet_*_$$arch.deb $(BUILD_DIR) || exit 1; \
	done

# The release: the three packages, a static tarball for each Linux
# architecture and the Windows zip, in dist/ with their SHA256SUMS.
dist: $(CROSS_ARCHES:%=package-%) package-amd64 $(CROSS_ARCHES:%=deps-%) deps-windows
	@scripts/dist.sh dist amd64 $(CROSS_ARCHES)

# The folders are listed once, in cmake/folders.cmake.
format: deps
	@cmake -DCLANG_FORMAT=clang-format -DROOT=$(CURDIR) -DFIX=ON -P cmake/check_format.cmake

# clang-tidy over the library folders of cmake/folders.cmake (not tests/,
# bench/ or fuzz/), with the build tree's compile commands; any finding fails.
# The tree needs configuring, not building.
tidy:
	@scripts/ensure-packages.sh $(PACKAGES) clang-tidy
	@test -f $(BUILD_DIR)/build.ninja || cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	@JOBS=$(JOBS) scripts/tidy.sh $(BUILD_DIR)

# The fuzz targets build apart with clang; scripts/fuzz.sh runs each for
# FUZZ_SECONDS and keeps every input that makes one fail in
# fuzz/regressions/<target>/, where the replay tests find it.
FUZZ_SECONDS ?= 60
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_TARGETS := read_document status_body
FUZZ_PACKAGES := clang libclang-rt-14-dev

fuzz:
	@scripts/ensure-packages.sh $(PACKAGES) $(FUZZ_PACKAGES)
	@test -f $(FUZZ_BUILD_DIR)/build.ninja || CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOHMLET_FUZZ=ON -DOHMLET_BUILD_TESTS=OFF
	@cmake --build $(FUZZ_BUILD_DIR)
	@scripts/fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(BENCH_DIR) $(FUZZ_BUILD_DIR) $(WINDOWS_BUILD_DIR) $(PACKAGE_DIR) \
	  $(CROSS_ARCHES:%=build-%) $(CROSS_ARCHES:%=build-%-foreign) $(CROSS_ARCHES:%=$(PACKAGE_DIR)-%) \
	  build-dist dist
