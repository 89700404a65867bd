# The two commands: `make run` plays the game, `make test` checks it.
# Both do their own set-up on a fresh Debian 12 machine.

# JOBS: how many compilers and tests run at once (default: every core).
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: web serve-web test-web web-scenarios run test setup format format-check build-release build-bench build-debug build-asan build-tsan bench bench-peer peer-check fuzz package clean

setup:
	./scripts/setup

# The game alone (what `make run` plays); the benchmarks are built by `make bench`.
build-release: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target backstreets

build-bench: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

build-debug: setup
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)

build-asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

# Only the tests of code that crosses threads, and what they link, are built under
# ThreadSanitizer (a few minutes, within make test's budget).
build-tsan: setup
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)

# Our C++ sources follow .clang-format (Debian's clang-format); `make test` checks them.
SOURCES = git ls-files '*.cpp' '*.h'

format: setup
	$(SOURCES) | xargs clang-format -i

format-check: setup
	@$(SOURCES) | xargs clang-format --dry-run --Werror || { echo "format-check: run 'make format'"; exit 1; }

run: build-release
	./build/release/app/backstreets $(ARGS)

test: format-check build-debug
	ctest --preset debug -j $(JOBS)
	$(MAKE) build-asan
	ctest --preset asan -j $(JOBS)
	$(MAKE) build-tsan
	ctest --preset tsan -j $(JOBS)

# Each fuzz harness for FUZZ_SECONDS (default 60) with clang's libFuzzer; see fuzz/.
fuzz:
	./scripts/setup --fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	./scripts/fuzz

bench: build-bench
	for b in build/release/bench/*/bench_*; do $$b || exit 1; done

# The chase benchmark beside the peer engine's project (Godot 3.2, headless), three rounds of
# 100, 1000 and 2000 police; prints each side's line and ratio_godot_over_other per round.
# The peer is looked for beside the source tree (../shared/peers/godot from it), wherever the
# clone is and wherever make is run from; PEER=DIR names another place.
SOURCE_TREE := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
PEER ?= $(abspath $(SOURCE_TREE)/../shared/peers/godot)
peer-check:
	@test -x "$(PEER)/run.sh" || { echo "bench-peer: no peer project (run.sh) in $(PEER); set PEER=DIR to where it is"; exit 1; }

bench-peer: peer-check
	$(MAKE) build-bench
	./scripts/setup --peer
	"$(PEER)/run.sh" "$(SOURCE_TREE)/build/release/bench/police/bench_chase" 3 100 1000 2000

# The Debian package: build/package/packages/backstreets_<version>_<arch>.deb, with the game,
# its content, a menu entry, icons and a man page. Install it with
# `sudo apt-get install ./build/package/packages/backstreets_*.deb`.
package: setup
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack -G DEB
	desktop-file-validate packaging/backstreets.desktop

clean:
	rm -rf build

# The browser build (WebAssembly + WebGL 2) into build/web/; its libraries are built once from
# Debian's source packages into ~/.cache/backstreets-web (scripts/web-deps).
WEB_JOBS ?= 6
web:
	./scripts/setup --web
	JOBS=$(WEB_JOBS) ./scripts/web-build

# Serves build/web on http://127.0.0.1:$(WEB_PORT)/ to play in a browser on this machine.
WEB_PORT ?= 8033
serve-web: web
	node tests/web/serve.mjs build/web $(WEB_PORT)

# The page in headless chromium with a phone's viewport and touch input (tests/web/).
test-web: web
	node tests/web/page_test.mjs build/web

# Every scenario under tests/scenarios/ in the WebAssembly build under node and natively,
# with their state hashes compared (scripts/web-scenarios).
web-scenarios:
	./scripts/setup --web
	JOBS=$(WEB_JOBS) ./scripts/web-scenarios
