# make run   installs what is missing, builds and starts the program
# make test  installs what is missing, builds and runs every test
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(CI),-DPOS_WERROR=ON)

.PHONY: all deps configure build ui run test test-cpp test-ui test-e2e fuzz-build test-fuzz test-sanitize bench clean

all: build

deps:
	@scripts/install-deps

configure:
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

ui: deps
	@if [ -f ui/package.json ]; then cd ui && npm run --silent build; fi

build: deps ui configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/harlun-pos

test: build
	@$(MAKE) --no-print-directory test-cpp test-ui test-e2e test-fuzz

test-cpp:
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-ui:
	@if [ -f ui/package.json ]; then cd ui && npm test --silent; fi

# The browser suites run on their own build of the web interface (ui/dist-e2e, with the test
# hook); ui/dist, which the program packs, stays without it.
test-e2e:
	@if [ -f tests/e2e/all.mjs ]; then \
	  (cd ui && npm run --silent build:e2e) && \
	  POS_HARNESS=$(CURDIR)/$(BUILD)/pos-harness node tests/e2e/all.mjs; fi

# The readers under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, in a clang
# build of their own: a few seconds per target here, ten million executions each in `make bench`.
fuzz-build: deps
	@cmake -S tests/fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 \
	  -DCMAKE_C_COMPILER=clang-19 >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

test-fuzz: fuzz-build
	@tests/fuzz/run $(FUZZ_BUILD) short

# The unit and black-box tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# LAN server and pool tests under ThreadSanitizer, each in a build of its own; too slow for
# `make test`. Both run even when the first fails.
test-sanitize: deps ui
	@scripts/test-sanitize address $(ASAN_BUILD) $(JOBS); a=$$?; \
	  scripts/test-sanitize thread $(TSAN_BUILD) $(JOBS) && exit $$a

bench: build fuzz-build
	@cmake --build $(BUILD) --target bench
	@tests/fuzz/run $(FUZZ_BUILD) long

clean:
	@rm -rf $(BUILD) $(FUZZ_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) ui/dist ui/dist-e2e
