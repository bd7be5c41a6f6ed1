# The two commands of the README: `make run` and `make test`. Each installs
# what the machine lacks (scripts/setup-deps), configures, builds, then
# starts the presentation (its arguments in ARGS, e.g. ARGS=-Debug) or runs
# every test. `make package` makes the Debian package in BUILD_DIR
# (cpack -G DEB). `make fuzz` builds the fuzz targets and runs each for
# FUZZ_SECONDS (scripts/fuzz); `make fuzz-coverage` reports the lines their
# corpora reach (scripts/fuzz-coverage). `make tsan` builds the tests of
# engine work on helper threads under ThreadSanitizer in build-tsan and runs
# them and a stretch of the show (scripts/tsan). `make windows` cross-builds
# the Windows programs into WINDOWS_BUILD_DIR beside the Linux build, packs
# them into velvanor-VERSION-win64.zip there (scripts/build-windows), and
# runs their tests under Wine (tests/windows, and the unit tests built as
# .exe in WINDOWS_BUILD_DIR). `make web` builds the show
# for a web browser into BUILD_DIR/web (scripts/build-web), `make serve-web`
# serves it on localhost (WEB_PORT), `make test-web` plays it in headless
# Chromium (web/test.mjs) and `make bench-web` measures it against the
# native program (bench/web).
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
ARGS ?=
CTEST_FLAGS ?=
WINDOWS_BUILD_DIR ?= build-windows
WEB_PORT ?= 8000
# The builds that cmake starts are sub-makes: without this each of their
# steps prints make's "Entering/Leaving directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test run package fuzz fuzz-coverage tsan windows web serve-web test-web bench-web clean

all: build

deps:
	@scripts/setup-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

run: build
	scripts/run $(BUILD_DIR)/bin $(ARGS)

package: build
	cmake --build $(BUILD_DIR) --target package

fuzz: deps
	scripts/fuzz $(FUZZ_SECONDS)

fuzz-coverage: deps
	scripts/fuzz-coverage

tsan: deps
	scripts/tsan build-tsan $(JOBS)

windows: build
	scripts/build-windows $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(JOBS) $(CMAKE_FLAGS)
	cmake -S . -B $(BUILD_DIR) -DVELV_WINDOWS_BUILD=$(abspath $(WINDOWS_BUILD_DIR))
	cmake --build $(BUILD_DIR) -j $(JOBS) --target windows_show windows_velvpack
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L windows
	ctest --test-dir $(WINDOWS_BUILD_DIR) --output-on-failure -j $(JOBS)
web:
	JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" scripts/build-web $(BUILD_DIR) $(BUILD_DIR)/web

serve-web: web
	node web/serve.mjs $(BUILD_DIR)/web $(WEB_PORT)

test-web: web
	cmake --build $(BUILD_DIR) -j $(JOBS) --target velvpack velvshown
	node web/test.mjs $(BUILD_DIR)/web $(BUILD_DIR)

bench-web: web build
	node bench/web/bench.mjs $(BUILD_DIR)/web $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR)
