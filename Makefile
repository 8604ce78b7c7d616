# The two set-up commands of README.md:
#   make demo   installs what is missing, builds, runs the sample game through the host
#   make test   installs what is missing, builds, runs the whole test suite
JOBS ?= $(shell nproc)
BUILD := build

.PHONY: all deps configure build demo test asan tsan fuzz format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

demo: build
	scripts/run-demo $(BUILD)

test: build
	ctest --preset default -j $(JOBS)

asan: deps
	cmake --preset asan >/dev/null && cmake --build --preset asan -j $(JOBS) && ctest --preset asan -j $(JOBS)

tsan: deps
	cmake --preset tsan >/dev/null && cmake --build --preset tsan -j $(JOBS) && ctest --preset tsan -j $(JOBS)

# Builds the libFuzzer harnesses with clang (build-fuzz/) and runs each for a short while.
fuzz: deps
	cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $(JOBS) && cmake --build --preset fuzz --target run-fuzzers

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
