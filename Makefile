# The two commands: `make run` plays the game, `make test` checks it.
# Both do their own set-up on a fresh Debian 12 machine.

JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: web serve-web test-web web-scenarios run test setup format format-check build-release build-debug build-asan build-tsan bench bench-peer fuzz clean

setup:
	./scripts/setup

build-release: setup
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
	ctest --preset debug
	$(MAKE) build-asan
	ctest --preset asan
	$(MAKE) build-tsan
	ctest --preset tsan

# Each fuzz harness for FUZZ_SECONDS (default 60) with clang's libFuzzer; see fuzz/.
fuzz:
	./scripts/setup --fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	./scripts/fuzz

bench: build-release
	for b in build/release/bench/*/bench_*; do $$b || exit 1; done

# The chase benchmark beside the peer engine's project (Godot 3.2, headless), three rounds of
# 100 and 1000 police; prints each side's line and ratio_godot_over_other per round.
PEER ?= ../shared/peers/godot
bench-peer: build-release
	@test -x $(PEER)/run.sh || { echo "bench-peer: no peer project at $(PEER) (set PEER=DIR)"; exit 1; }
	./scripts/setup --peer
	$(PEER)/run.sh "$(CURDIR)/build/release/bench/police/bench_chase" 3 100 1000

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
