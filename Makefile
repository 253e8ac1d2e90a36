# The two commands of the README, and the ones around them.
#   make demo   build, then run ohmlet against the bundled controller simulator
#   make test   build, then run every test
#   make install  build, then install under PREFIX (default /usr/local); DESTDIR is honoured
#   make windows  cross-build ohmlet.exe and the unit tests for Windows with MinGW-w64
#   make windows-test  run them under Wine, and ohmlet.exe against the Linux simulator
BUILD_DIR ?= build
WINDOWS_BUILD_DIR ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PACKAGES := cmake ninja-build g++ libboost-dev libgtest-dev clang-format man-db groff-base
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest
WINE_PACKAGES := wine wine64
PREFIX ?= /usr/local

.PHONY: all build test demo install windows windows-test deps deps-windows deps-wine format clean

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

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR)
