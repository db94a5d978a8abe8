# make run   installs what is missing, builds and starts the program
# make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(CI),-DPOS_WERROR=ON)

.PHONY: all deps configure build ui run test test-cpp test-ui test-e2e clean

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
	@$(MAKE) --no-print-directory test-cpp test-ui test-e2e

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

clean:
	@rm -rf $(BUILD) ui/dist ui/dist-e2e
