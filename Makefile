# make run   — set up, build and run Tavella
# make test  — set up, build and run every test
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX := $(shell command -v clang++-16)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test setup build test-core test-frontend test-e2e test-fuzz bench clean

run: build
	$(BUILD)/tavella

test: build
	$(MAKE) test-core test-frontend test-e2e test-fuzz

setup:
	scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)

test-core:
	scripts/check-layers
	ctest --test-dir $(BUILD) --output-on-failure -j2

test-frontend:
	cd frontend && TAVELLA_BIN=$(abspath $(BUILD))/tavella npm test --silent && npm run layers --silent

test-e2e:
	cd e2e && TAVELLA_BIN=$(abspath $(BUILD))/tavella npm test --silent

# Every fuzzer under libFuzzer for 20 seconds (bench/ runs them longer).
test-fuzz:
ifeq ($(FUZZ_CXX),)
	@echo "test-fuzz: clang++-16 is not installed; the fuzzers are skipped"
else
	fuzz/run $(FUZZ_BUILD) 20
endif

bench: build
	bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
