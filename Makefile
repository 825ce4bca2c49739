# Set-up and everyday commands. Each target first installs the Debian
# packages that are missing, then configures and builds into build/.
#   make run    build and start the window
#   make test   build and run every test
#   make bench  build and run the benchmarks (never part of make test)
#   make fuzz   run each fuzz target for FUZZ_SECONDS (default 60)

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)
PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev \
  qt6-base-dev libgumbo-dev libpcre2-dev nlohmann-json3-dev xvfb xauth fonts-dejavu-core \
  xdotool imagemagick
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
ifeq ($(CI),true)
  CMAKE_FLAGS += -DPELMORA_WERROR=ON
endif
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

# Installs the packages in $(1) that are not installed yet.
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | \
	    grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive \
	    apt-get install -y --no-install-recommends $$missing; \
	fi
endef

.PHONY: deps build test run bench fuzz format

FUZZ_SECONDS ?= 60
FUZZ_DIR ?= build-fuzz
FUZZ_TARGETS := log_scan channel_map
BENCH_MEGABYTES ?= 1024
BENCH_RUNS ?= 5

deps:
	$(call install_missing,$(PACKAGES))

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test, then the core's and the CLI's tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_BUILD_UI=OFF \
	  -DPELMORA_SANITIZE=address,undefined
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD_DIR)/bin/pelmora ]; then $(BUILD_DIR)/bin/pelmora; \
	else echo "The window is not built yet; try $(BUILD_DIR)/bin/pelmora-report --help"; fi

bench: deps
	$(call install_missing,time bc)
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DPELMORA_BUILD_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	bench/run_bench.sh $(BUILD_DIR)/bin $(BENCH_MEGABYTES) $(BENCH_RUNS)

# Each target runs FUZZ_SECONDS; new inputs go to $(FUZZ_DIR)/corpus, the
# seeds (fuzz/corpus and the samples) stay as they are.
fuzz: deps
	$(call install_missing,clang libclang-rt-14-dev)
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPELMORA_FUZZ=ON -DPELMORA_BUILD_UI=OFF -DPELMORA_BUILD_TESTS=OFF \
	  -DPELMORA_SANITIZE=address,undefined,fuzzer-no-link
	cmake --build $(FUZZ_DIR) -j $(JOBS) \
	  $(foreach t,$(FUZZ_TARGETS),--target $(t)_fuzzer)
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t && \
	  $(FUZZ_DIR)/bin/$${t}_fuzzer -max_total_time=$(FUZZ_SECONDS) \
	    $(FUZZ_DIR)/corpus/$$t fuzz/corpus/$$t samples || exit 1; \
	done

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')
