# The two commands of the README: `make run` and `make test`. Each installs
# what the machine lacks (scripts/setup-deps), configures, builds, then
# starts the presentation (its arguments in ARGS, e.g. ARGS=-Debug) or runs
# every test. `make package` makes the Debian package in BUILD_DIR
# (cpack -G DEB). `make fuzz` builds the fuzz targets and runs each for
# FUZZ_SECONDS (scripts/fuzz); `make fuzz-coverage` reports the lines their
# corpora reach (scripts/fuzz-coverage). `make tsan` builds the tests of
# engine work on helper threads under ThreadSanitizer in build-tsan and runs
# them and a stretch of the show (scripts/tsan).
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
ARGS ?=
CTEST_FLAGS ?=
# The builds that cmake starts are sub-makes: without this each of their
# steps prints make's "Entering/Leaving directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test run package fuzz fuzz-coverage tsan clean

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

clean:
	rm -rf $(BUILD_DIR)
