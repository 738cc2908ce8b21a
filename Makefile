# The two commands of the README, and the rest. Each installs what it needs.
JOBS ?= $(shell nproc)
# Test programs wait more than they compute (locks, time-outs, outside programs):
# two a core keep the cores busy. A VM test takes two slots, one for each of its
# virtual CPUs, and starts first (tests/vm/CMakeLists.txt).
TEST_JOBS ?= $(shell echo $$((2 * $(JOBS))))
# A quarter of the slots go to VM lanes, at least one (tests/vm/CMakeLists.txt).
VM_LANES := $(shell echo $$(( $(TEST_JOBS) / 4 > 0 ? $(TEST_JOBS) / 4 : 1 )))
# A compiler cache, where the machine has one, makes a build of an unchanged
# tree (another clone, the same flavour again) cost little; nothing needs it.
ifneq ($(shell command -v ccache 2>/dev/null),)
export CMAKE_C_COMPILER_LAUNCHER ?= ccache
export CMAKE_CXX_COMPILER_LAUNCHER ?= ccache
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
endif
BUILD_TEST  := build/test
BUILD_REL   := build/release
BUILD_FUZZ  := build/fuzz
# Each target compiles its sources in batches; UNITY=0 gives one object per file.
# A build folder keeps the last choice until UNITY is given again.
UNITY ?= 1
UNITY_FLAG := -DKIVO_UNITY=$(if $(filter 0 OFF off,$(UNITY)),OFF,ON)
ifeq ($(origin UNITY),file)
unity_set =
else
unity_set = cmake -S . -B $(1) $(UNITY_FLAG) > /dev/null
endif

.PHONY: all setup demo test soak soak-flash soak-kills bench fuzz cross cross-test clean

all: $(BUILD_REL)/build.ninja
	$(call unity_set,$(BUILD_REL))
	cmake --build $(BUILD_REL) -j $(JOBS)

setup:
	@tools/setup.sh

$(BUILD_REL)/build.ninja: | setup
	cmake -S . -B $(BUILD_REL) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_TESTS=OFF -DKIVO_BENCH=ON $(UNITY_FLAG)

$(BUILD_TEST)/build.ninja: | setup
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVO_SANITIZE=ON $(UNITY_FLAG)

demo: all
	tools/demo.sh $(BUILD_REL)

test: setup $(BUILD_TEST)/build.ninja
	$(call unity_set,$(BUILD_TEST))
	grep -qx 'KIVO_VM_LANES:STRING=$(VM_LANES)' $(BUILD_TEST)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD_TEST) -DKIVO_VM_LANES=$(VM_LANES) > /dev/null
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(TEST_JOBS) --timeout 900

# The large sizes of the random loops that make test runs at the size that
# showed their faults: a target per family, all of them under soak.
# The flash road under 10,000 random fault plans (make test runs 500); SOAK_SEED
# draws another sequence.
SOAK_ENV := KIVO_BUILD_DIR=$(CURDIR)/$(BUILD_TEST) KIVO_SOURCE_DIR=$(CURDIR) \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

soak: soak-flash soak-kills

soak-flash: setup $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS) --target test_updater_flash_faults
	KIVO_FAULT_PLANS=$${SOAK_PLANS:-10000} KIVO_FAULT_SEED=$${SOAK_SEED:-} $(SOAK_ENV) \
	  $(BUILD_TEST)/tests/test_updater_flash_faults --gtest_filter='FlashFaultPlans.*'

# The kill loops with 1,000 kills inside the work each (SOAK_KILLS); SOAK_SEED
# draws other moments.
soak-kills: setup $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS) --target test_data_backup test_data_servicelink test_accounts_change
	set -e; for t in data_backup:MoveExternal.AMoveKilledAtAnyMomentLosesNothing \
	    data_servicelink:ServiceMoveKilled.AWholeCopyAlwaysRemains \
	    accounts_change:KilledBatches.LeaveNoLastingDamageOnADisk; do \
	  KIVO_KILLS=$${SOAK_KILLS:-1000} KIVO_KILL_SEED=$${SOAK_SEED:-} $(SOAK_ENV) \
	    $(BUILD_TEST)/tests/test_$${t%%:*} --gtest_filter=$${t#*:}; \
	done

bench: all
	tools/bench.sh $(BUILD_REL)

fuzz: setup
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKIVO_FUZZ=ON -DKIVO_TESTS=OFF $(UNITY_FLAG)
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	FUZZ_JOBS=$${FUZZ_JOBS:-$(JOBS)} tools/fuzz.sh $(BUILD_FUZZ) $${FUZZ_SECONDS:-60}

# The board's build (32-bit big-endian PowerPC) into build/cross, and its suite under
# qemu-user; the board's libraries are built once and kept under build/cross-sysroot.
cross: setup
	JOBS=$(JOBS) UNITY=$(UNITY) tools/cross.sh build

cross-test: setup
	JOBS=$(JOBS) TEST_JOBS=$(TEST_JOBS) UNITY=$(UNITY) tools/cross.sh test

clean:
	rm -rf build
