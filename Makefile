# Single entry point: `make run`, `make test`, `make bench`. Each installs what is missing first.
JOBS      ?= $(shell nproc)
TEST_DIR  ?= build/test
REL_DIR   ?= build/release
CMAKE_GEN := -G Ninja

.PHONY: deps run build test test-build tools bench fuzz fuzz-coverage tsan clean hostile format format-check

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(REL_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(REL_DIR) -j $(JOBS) --target velmora

run: build
	@bash scripts/run-client.sh $(REL_DIR)/bin/velmora data

# Tests: one unoptimised debug configuration with AddressSanitizer and UBSan. Optimising would
# nearly triple the compile time, while most tests spend their time starting up; the release
# build (`make build`) keeps the warnings that only optimisation finds. The debug information
# is functions and lines (what the sanitizers' reports and a backtrace show): the full
# information a debugger needs to show variables took a third more compile time on the largest
# batch of tests and made its program's link 40% longer; `make test-build TEST_DEBUG_INFO=-g`
# gives it.
TEST_DEBUG_INFO ?= -g1
test-build: deps
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 $(TEST_DEBUG_INFO)" \
	  -DCMAKE_C_FLAGS_DEBUG="-O0 $(TEST_DEBUG_INFO)" -DVELMORA_TESTS=ON -DVELMORA_SANITIZE=ON -DVELMORA_WERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

# The programs run by hand beside the tests (build/test/tests/): velmora_apidoc (rewrites the Lua
# reference), make_sample (the sample game's files in data/), fuzz_make_corpus (the fuzz seeds).
# No test runs them, so test-build leaves them out.
tools: test-build
	cmake --build $(TEST_DIR) -j $(JOBS) --target velmora_tools

# The format check comes first: it takes seconds, the build minutes.
test: format-check test-build
	@bash scripts/run-tests.sh $(TEST_DIR) $(JOBS)

# Every C++ file of src/, tests/ and bench/ as clang-format 14 writes it with .clang-format:
# `make format` rewrites them in place, `make format-check` (part of `make test`) names each
# file that is not and fails.
format: deps
	@bash scripts/check-format.sh --fix $(JOBS)

format-check: deps
	@bash scripts/check-format.sh $(JOBS)

# The seeded hostile-server run alone (it is part of `make test` too); SEED=n runs another seed.
hostile: test-build
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ALSOFT_DRIVERS=null \
	  $(if $(SEED),VELMORA_HOSTILE_SEED=$(SEED)) \
	  $(TEST_DIR)/tests/test_game --gtest_filter='HostileServerTest.ASeededHostileServerCannotTakeTheClientOver'

bench: deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@echo "Benchmarks are in build/bench/bench/"

# ThreadSanitizer build of the engine and the whole suite (build/tsan), run like `make test`:
# under the virtual X server, every race report fails its test. A test that cannot run under
# ThreadSanitizer is named in TSAN_EXCLUDE (a ctest regular expression) with the reason.
# - CrashReport.TwoCrashesAppendTwoReports: the report demangles its frames in a child made
#   by _Fork inside the signal handler; under ThreadSanitizer that child's allocator waits on
#   the runtime's locks, so the names stay mangled and the test's readable-name check fails.
TSAN_EXCLUDE ?= ^CrashReport\.TwoCrashesAppendTwoReports$$
tsan: deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DVELMORA_TESTS=ON -DVELMORA_TSAN=ON
	cmake --build build/tsan -j $(JOBS)
	@TSAN_EXCLUDE='$(TSAN_EXCLUDE)' bash scripts/run-tests.sh build/tsan $(JOBS)

# libFuzzer targets need clang; built only on request.
fuzz: deps
	cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVELMORA_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

# How deep a fuzz target gets from its seeds in FUZZ_TIME seconds of fuzzing: the regions,
# branches and libFuzzer's edges reached per source file and per area of the game
# (scripts/fuzz-coverage.sh), measured by replaying the run's inputs through a build of the
# target with clang's source-based coverage (build/coverage) and through a libFuzzer build with
# neither sanitizers nor inlining (build/fuzz-edges), whose edges are each function's own.
# Builds that one target alone in each.
TARGET  ?= protocolgame
FUZZ_TIME ?= 600
fuzz-coverage: deps
	cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVELMORA_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS) --target fuzz_$(TARGET)
	cmake -S . -B build/coverage $(CMAKE_GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVELMORA_COVERAGE=ON
	cmake --build build/coverage -j $(JOBS) --target fuzz_$(TARGET)
	cmake -S . -B build/fuzz-edges $(CMAKE_GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVELMORA_FUZZ_EDGES=ON
	cmake --build build/fuzz-edges -j $(JOBS) --target fuzz_$(TARGET)
	@bash scripts/fuzz-coverage.sh $(TARGET) $(FUZZ_TIME)

clean:
	rm -rf build
