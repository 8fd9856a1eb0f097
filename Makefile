# Front door: `make run` builds and starts vudevor in the directory make was
# started from; `make test` builds and runs every test. Every path is quoted
# in the recipes, so the checkout's path may hold blanks.
# This Makefile is the only one read so far, so the list is its path as given.
ROOT := $(shell cd "$$(dirname '$(strip $(MAKEFILE_LIST))')" && pwd)
BUILD ?= $(ROOT)/build
BUILD_SAN ?= $(ROOT)/build-sanitize
BUILD_BENCH ?= $(ROOT)/build-bench
BUILD_CLANG ?= $(ROOT)/build-clang
BUILD_FUZZ ?= $(ROOT)/build-fuzz
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN := -G Ninja
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

# Configures build folder $(1) with the options $(2) once.
configure = test -f "$(1)/build.ninja" || cmake -S "$(ROOT)" -B "$(1)" $(CMAKE_GEN) $(2)

.PHONY: all build run test test-sanitize bench bench-build build-clang fuzz screenshots install package clean

all: build

build:
	@$(call configure,$(BUILD),)
	cmake --build "$(BUILD)" -j $(JOBS)

run:
	@$(call configure,$(BUILD),)
	@cmake --build "$(BUILD)" -j $(JOBS) --target vudevor || { echo "make run: the vudevor program could not be built" >&2; exit 1; }
	@test -x "$(BUILD)/configurator/vudevor" || { echo "make run: vudevor does not exist yet" >&2; exit 1; }
	cd "$(CURDIR)" && "$(BUILD)/configurator/vudevor"

test: build
	cd "$(BUILD)" && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	@$(call configure,$(BUILD_SAN),-DVUDEVOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
	cmake --build "$(BUILD_SAN)" -j $(JOBS)
	cd "$(BUILD_SAN)" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The benchmarks build as users get the program (RelWithDebInfo, -O3). Each
# runs beside its peers; the ratios come from the JSON results of this run.
bench-build:
	@$(call configure,$(BUILD_BENCH),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUDEVOR_TESTS=OFF -DVUDEVOR_BENCH=ON)
	cmake --build "$(BUILD_BENCH)" -j $(JOBS)

bench: bench-build
	@set -e; rm -rf "$(BUILD_BENCH)/results"; mkdir -p "$(BUILD_BENCH)/results"; \
	for b in "$(BUILD_BENCH)"/bench/*_bench; do echo "== $$b"; \
	  "$$b" --benchmark_out="$(BUILD_BENCH)/results/$$(basename "$$b").json" --benchmark_out_format=json; done
	@python3 "$(ROOT)/bench/ratios.py" "$(BUILD_BENCH)/results"
	@echo "== bytes sent to a terminal (tmux), the project and its ncurses peer"
	cmake --build "$(BUILD_BENCH)" --target terminal_bytes

build-clang:
	CC=clang CXX=clang++ cmake -S "$(ROOT)" -B "$(BUILD_CLANG)" $(CMAKE_GEN) -DVUDEVOR_BENCH=ON
	cmake --build "$(BUILD_CLANG)" -j $(JOBS)

fuzz:
	CC=clang CXX=clang++ cmake -S "$(ROOT)" -B "$(BUILD_FUZZ)" $(CMAKE_GEN) -DVUDEVOR_TESTS=OFF -DVUDEVOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build "$(BUILD_FUZZ)" -j $(JOBS) --target profile_fuzz
	mkdir -p "$(BUILD_FUZZ)/corpus" && cp "$(ROOT)"/fuzz/corpus/* "$(BUILD_FUZZ)/corpus/" 2>/dev/null || true
	"$(BUILD_FUZZ)/fuzz/profile_fuzz" -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 "$(BUILD_FUZZ)/corpus"

# The README's pictures in docs/, from headless runs of vudevor and console-demo.
screenshots:
	@$(call configure,$(BUILD),)
	cmake --build "$(BUILD)" -j $(JOBS) --target vudevor console-demo
	"$(ROOT)/docs/pictures.sh" "$(BUILD)" "$(ROOT)/docs"

# Installs the build under PREFIX (DESTDIR, when set, goes before it), the
# programs stripped.
install: build
	cmake --install "$(BUILD)" --strip --prefix "$(PREFIX)"

# The Debian package, in the build folder.
package: build
	cd "$(BUILD)" && cpack -G DEB

clean:
	rm -rf "$(BUILD)" "$(BUILD_SAN)" "$(BUILD_BENCH)" "$(BUILD_CLANG)" "$(BUILD_FUZZ)" "$(BUILD_WINDOWS)"

# ---- Windows: cross-built with mingw-w64, tested under Wine ----------------------
BUILD_WINDOWS ?= $(ROOT)/build-windows

.PHONY: windows test-windows

windows:
	@$(call configure,$(BUILD_WINDOWS),-DCMAKE_TOOLCHAIN_FILE="$(ROOT)/cmake/mingw-w64.cmake")
	cmake --build "$(BUILD_WINDOWS)" -j $(JOBS)

test-windows: windows
	@$(call configure,$(BUILD),)
	cmake --build "$(BUILD)" -j $(JOBS) --target vudevor
	"$(ROOT)/tests/windows/wine.sh" "$(BUILD_WINDOWS)" "$(BUILD)/configurator/vudevor"
