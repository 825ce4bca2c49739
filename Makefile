# Set-up and everyday commands. Each target first installs the Debian
# packages that are missing, then configures and builds into build/.
#   make run         build and start the window
#   make test        build and run every test
#   make package     build build/pelmora-report_<version>_<arch>.deb and
#                    build/pelmora_<version>_<arch>.deb; with CROSS_ARCH=arm64
#                    build-arm64/pelmora-report_<version>_arm64.deb
#   make cross-test  build the core and the CLI for CROSS_ARCH (arm64) and
#                    run their tests under qemu
#   make static      build-static-<arch>/bin/pelmora-report for CROSS_ARCH
#                    (armhf, arm64 or amd64), statically linked
#   make static-test the same, then its tests (under qemu for ARM)
#   make ipk         from the static binary, build-static-<arch>/ gets the
#                    .ipk packages for receiver images and a .tar.gz
#   make distro-test DISTRO=bookworm (or trixie)
#                    on a brand-new minimal Debian system of that release:
#                    make test, make package, apt install, the installed files
#   make bench       build and run the benchmarks (never part of make test)
#   make fuzz        run each fuzz target for FUZZ_SECONDS (default 60);
#                    any finding fails

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
# The tests that read a log on several threads: the scans' and the CLI's.
TSAN_TESTS := ^(AnswerScan|AnswerMerge|SharedReading|LogScan|ReferenceScan|Timeline|TimelineTable|InParallel)\.|^(report|stats|services|srvid2|timeline|cli)_
JOBS ?= $(shell nproc)
# What building and running needs; what the tests need besides.
PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev \
  qt6-base-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libgumbo-dev libpcre2-dev nlohmann-json3-dev \
  fonts-dejavu-core dpkg-dev file
TEST_PACKAGES := xvfb xauth xdotool imagemagick lintian desktop-file-utils \
  appstream man-db
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
ifeq ($(CI),true)
  CMAKE_FLAGS += -DPELMORA_WERROR=ON
endif
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

# Installs the packages in $(1) that are not installed yet. A name that an
# installed package provides counts as installed (Debian 13's qt6-base-dev
# provides libqt6opengl6-dev).
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | \
	    grep -q '^install ok installed' || \
	  dpkg-query -W -f='$${db:Status-Abbrev} $${Provides}\n' 2>/dev/null | \
	    grep '^ii' | grep -Eq "[ ,]$$p( |,|$$)" || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive \
	    apt-get install -y --no-install-recommends $$missing; \
	fi
endef

.PHONY: deps build test run package cross-build cross-test static static-test \
  ipk distro-test bench fuzz format

FUZZ_SECONDS ?= 60
# Long enough to cross many of the pieces the log fuzzer picks (1-128 bytes).
FUZZ_MAX_LEN ?= 8192
FUZZ_DIR ?= build-fuzz
# The release's own clang and its runtime, which holds libFuzzer: 14 on
# Debian 12, 19 on Debian 13.
CLANG_VERSION ?= $(shell . /etc/os-release 2>/dev/null; \
  [ "$$VERSION_ID" = 12 ] && echo 14 || echo 19)
FUZZ_TARGETS := log_scan channel_map
BENCH_MEGABYTES ?= 1024
BENCH_RUNS ?= 5

deps:
	$(call install_missing,$(PACKAGES))

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test, then the core's and the CLI's tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the log's readings and the CLI's checks
# under ThreadSanitizer (with the address space's randomisation off, which
# its shadow memory needs on kernels that randomise more bits).
test: build
	$(call install_missing,$(TEST_PACKAGES))
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_BUILD_UI=OFF \
	  -DPELMORA_SANITIZE=address,undefined
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)
	cmake -S . -B $(TSAN_DIR) $(CMAKE_FLAGS) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_BUILD_UI=OFF \
	  -DPELMORA_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(JOBS)
	setarch $$(uname -m) -R ctest --test-dir $(TSAN_DIR) --output-on-failure \
	  -j $(JOBS) -R '$(TSAN_TESTS)'

run: build
	@if [ -x $(BUILD_DIR)/bin/pelmora ]; then $(BUILD_DIR)/bin/pelmora; \
	else echo "The window is not built yet; try $(BUILD_DIR)/bin/pelmora-report --help"; fi

# With CROSS_ARCH given, the command-line package for that machine.
ifeq ($(origin CROSS_ARCH),undefined)
package: build
	cd $(BUILD_DIR) && cpack
else
package: cross-build
	cd $(CROSS_DIR) && cpack
endif

# The architecture is a variable: CROSS_ARCH=armhf follows the same steps.
CROSS_ARCH ?= arm64
CROSS_DIR ?= build-$(CROSS_ARCH)
CROSS_TRIPLE_arm64 := aarch64-linux-gnu
CROSS_QEMU_arm64 := qemu-aarch64
CROSS_TRIPLE_armhf := arm-linux-gnueabihf
CROSS_QEMU_armhf := qemu-arm
CROSS_PACKAGES := crossbuild-essential-$(CROSS_ARCH) qemu-user \
  $(foreach p,libgumbo-dev libpcre2-dev libgtest-dev libgmock-dev libstdc++6 \
    libgcc-s1,$(p):$(CROSS_ARCH))

cross-build: deps
	@dpkg --print-foreign-architectures | grep -qx $(CROSS_ARCH) || \
	  { $(SUDO) dpkg --add-architecture $(CROSS_ARCH) && $(SUDO) apt-get update; }
	$(call install_missing,$(CROSS_PACKAGES))
	cmake -S . -B $(CROSS_DIR) $(CMAKE_FLAGS) -DPELMORA_BUILD_UI=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/cross-linux.cmake \
	  -DCROSS_TRIPLE=$(CROSS_TRIPLE_$(CROSS_ARCH)) \
	  -DCROSS_QEMU=$(CROSS_QEMU_$(CROSS_ARCH))
	cmake --build $(CROSS_DIR) -j $(JOBS)

cross-test: cross-build
	$(call install_missing,lintian man-db)
	ctest --test-dir $(CROSS_DIR) --output-on-failure -j $(JOBS)

# A static build takes the target's libraries from its -dev packages,
# downloaded and unpacked into the build folder: installing them as foreign
# packages fails whenever this machine has a newer update of one of theirs.
CROSS_TRIPLE_amd64 := x86_64-linux-gnu
STATIC_DIR ?= build-static-$(CROSS_ARCH)
STATIC_ROOT = $(abspath $(STATIC_DIR))/target-root
STATIC_DEV_PACKAGES := libgumbo-dev libpcre2-dev libgtest-dev libgmock-dev
ifeq ($(CROSS_ARCH),$(shell dpkg --print-architecture))
  STATIC_TOOLS := binutils qemu-user
  STATIC_QEMU :=
else
  STATIC_TOOLS := crossbuild-essential-$(CROSS_ARCH) qemu-user binutils
  STATIC_QEMU := $(CROSS_QEMU_$(CROSS_ARCH))
endif

static: deps
	@[ -n "$(CROSS_TRIPLE_$(CROSS_ARCH))" ] || \
	  { echo "CROSS_ARCH must be armhf, arm64 or amd64"; exit 1; }
	$(call install_missing,$(STATIC_TOOLS))
	@{ dpkg --print-architecture; dpkg --print-foreign-architectures; } | \
	  grep -qx $(CROSS_ARCH) || { $(SUDO) dpkg --add-architecture $(CROSS_ARCH) \
	  && $(SUDO) apt-get update; }
	@if [ ! -f $(STATIC_ROOT)/.unpacked ]; then \
	  rm -rf $(STATIC_ROOT) && mkdir -p $(STATIC_ROOT)/debs && \
	  cd $(STATIC_ROOT)/debs && \
	  apt-get download $(foreach p,$(STATIC_DEV_PACKAGES),$(p):$(CROSS_ARCH)) && \
	  for deb in $(STATIC_ROOT)/debs/*.deb; do \
	    dpkg-deb -x $$deb $(STATIC_ROOT) || exit 1; done && \
	  touch $(STATIC_ROOT)/.unpacked; fi
	cmake -S . -B $(STATIC_DIR) $(CMAKE_FLAGS) -DPELMORA_BUILD_UI=OFF \
	  -DPELMORA_STATIC=ON -DCMAKE_TOOLCHAIN_FILE=cmake/static-linux.cmake \
	  -DCROSS_TRIPLE=$(CROSS_TRIPLE_$(CROSS_ARCH)) -DCROSS_QEMU=$(STATIC_QEMU) \
	  -DSTATIC_ROOT=$(STATIC_ROOT)
	cmake --build $(STATIC_DIR) -j $(JOBS)

static-test: static
	$(call install_missing,man-db)
	ctest --test-dir $(STATIC_DIR) --output-on-failure -j $(JOBS)

ipk: static
	packaging/make_ipk.sh $(STATIC_DIR) $(CROSS_ARCH)

DISTRO ?= bookworm
distro-test:
	$(call install_missing,debootstrap)
	$(SUDO) packaging/fresh_machine.sh $(DISTRO) $(BUILD_DIR)/distro

bench: deps
	$(call install_missing,time bc)
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DPELMORA_BUILD_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	bench/run_bench.sh $(BUILD_DIR)/bin $(BENCH_MEGABYTES) $(BENCH_RUNS)

# Each target runs FUZZ_SECONDS; new inputs go to $(FUZZ_DIR)/corpus, the
# seeds (fuzz/corpus and the samples) stay as they are.
fuzz: deps
	$(call install_missing,clang-$(CLANG_VERSION) libclang-rt-$(CLANG_VERSION)-dev)
	CXX=clang++-$(CLANG_VERSION) cmake -S . -B $(FUZZ_DIR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPELMORA_FUZZ=ON -DPELMORA_BUILD_UI=OFF -DPELMORA_BUILD_TESTS=OFF \
	  -DPELMORA_SANITIZE=address,undefined,fuzzer-no-link
	cmake --build $(FUZZ_DIR) -j $(JOBS) \
	  $(foreach t,$(FUZZ_TARGETS),--target $(t)_fuzzer)
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t && \
	  $(FUZZ_DIR)/bin/$${t}_fuzzer -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=$(FUZZ_MAX_LEN) \
	    $(FUZZ_DIR)/corpus/$$t fuzz/corpus/$$t samples || exit 1; \
	done

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')
