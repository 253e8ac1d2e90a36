# The two commands of the README, and the ones around them.
#   make demo   build, then run ohmlet against the bundled controller simulator
#   make test   build, then run every test
#   make install  build, then install under PREFIX (default /usr/local); DESTDIR is honoured
#   make bench  build the benchmarks in a Release tree of their own and run them,
#               then time one poll end to end against a local nginx
#   make fuzz   run each fuzz target for FUZZ_SECONDS (default 60) under clang
#   make windows  cross-build ohmlet.exe and the unit tests for Windows with MinGW-w64
#   make windows-test  run them under Wine, and ohmlet.exe against the Linux simulator
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
WINDOWS_BUILD_DIR ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PACKAGES := cmake ninja-build g++ libboost-dev libgtest-dev clang-format locales mrtg \
  man-db groff-base
BENCH_PACKAGES := $(PACKAGES) libbenchmark-dev rapidjson-dev nlohmann-json3-dev \
  nginx hyperfine curl jq python3
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest
WINE_PACKAGES := wine wine64
PREFIX ?= /usr/local

# glibc hands blocks above 32 MB back to the kernel on free but keeps smaller
# ones, so repeated runs of a large case would pay for fresh pages that a small
# case never sees. These settings keep freed memory in the process at every
# size, so that figures for different sizes compare like with like. Run with
# BENCH_ENV= to measure with the allocator's defaults.
BENCH_ENV ?= GLIBC_TUNABLES=glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=4294967296
BENCH_ARGS ?=

.PHONY: all build test demo bench fuzz install windows windows-test deps deps-windows \
  deps-wine format clean

all: build

deps:
	@scripts/ensure-packages.sh $(PACKAGES)

deps-windows:
	@scripts/ensure-packages.sh $(PACKAGES) $(WINDOWS_PACKAGES)

deps-wine:
	@scripts/ensure-packages.sh $(WINE_PACKAGES)

build: deps
	@test -f $(BUILD_DIR)/build.ninja || cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	@cmake --build $(BUILD_DIR)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

bench:
	@scripts/ensure-packages.sh $(BENCH_PACKAGES)
	@test -f $(BENCH_DIR)/build.ninja || cmake -S . -B $(BENCH_DIR) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DOHMLET_BUILD_BENCH=ON -DOHMLET_BUILD_TESTS=OFF
	@cmake --build $(BENCH_DIR)
	@for program in $(BENCH_DIR)/bench/*_bench; do \
	  echo "== $$program"; $(BENCH_ENV) $$program $(BENCH_ARGS) || exit 1; \
	done
	@echo "== bench/poll_bench.sh"
	@bench/poll_bench.sh $(BENCH_DIR)

windows: deps-windows
	@test -f $(WINDOWS_BUILD_DIR)/build.ninja || cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	@cmake --build $(WINDOWS_BUILD_DIR)

windows-test: windows build deps-wine
	@tests/windows/run.sh $(WINDOWS_BUILD_DIR) $(BUILD_DIR)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

format: deps
	@find text json console platform driver tools tests bench fuzz -name '*.h' -o -name '*.cpp' -o -name '*.c' \
	  | xargs clang-format -i

# The fuzz targets build apart with clang; new inputs they find go to
# $(FUZZ_BUILD_DIR)/corpus/<target>, failing ones to .../artifacts/<target>.
FUZZ_SECONDS ?= 60
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_TARGETS := read_document
FUZZ_PACKAGES := clang libclang-rt-14-dev

fuzz:
	@scripts/ensure-packages.sh $(PACKAGES) $(FUZZ_PACKAGES)
	@test -f $(FUZZ_BUILD_DIR)/build.ninja || CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOHMLET_FUZZ=ON -DOHMLET_BUILD_TESTS=OFF
	@cmake --build $(FUZZ_BUILD_DIR)
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD_DIR)/corpus/$$target $(FUZZ_BUILD_DIR)/artifacts/$$target || exit 1; \
	  dict=""; [ -f fuzz/$$target.dict ] && dict="-dict=fuzz/$$target.dict"; \
	  $(FUZZ_BUILD_DIR)/fuzz/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD_DIR)/artifacts/$$target/ $$dict \
	    $(FUZZ_BUILD_DIR)/corpus/$$target fuzz/corpus/$$target || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(FUZZ_BUILD_DIR) $(WINDOWS_BUILD_DIR)
