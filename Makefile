# The two commands of the README, and the ones around them.
#   make demo   build, then run ohmlet against the bundled controller simulator
#   make test   build, then run every test
#   make install  build, then install under PREFIX (default /usr/local); DESTDIR is honoured
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PACKAGES := cmake ninja-build g++ libboost-dev libgtest-dev clang-format man-db groff-base
PREFIX ?= /usr/local

.PHONY: all build test demo install deps format clean

all: build

deps:
	@scripts/ensure-packages.sh $(PACKAGES)

build: deps
	@test -f $(BUILD_DIR)/build.ninja || cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	@cmake --build $(BUILD_DIR)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

format: deps
	@find text json console platform driver tools tests bench fuzz -name '*.h' -o -name '*.cpp' -o -name '*.c' \
	  | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
