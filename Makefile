# make run   install what is missing, build, run the player on the demo game
#            (its audio mix goes to build/release/demo-audio.wav)
# make test  install what is missing, check the format, build both configurations and the fuzz targets,
#            run the tests and replay each fuzz corpus once
# make fuzz  fuzz each parser for FUZZ_SECONDS (default 60); new inputs go to build/fuzz/corpus/<target>,
#            failing ones to build/fuzz/findings/
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: run test deps build build-asan build-fuzz fuzz bench clean format format-check

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/release -j $(JOBS)

build-asan: deps
	@cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESKO_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/asan -j $(JOBS)

# The fuzz targets: a tree of its own, built with clang for libFuzzer.
build-fuzz: deps
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKO_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_targets

fuzz: build-fuzz
	@mkdir -p build/fuzz/findings
	@for t in $$(cat build/fuzz/fuzz_targets.txt); do \
	  mkdir -p build/fuzz/corpus/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  ./build/fuzz/tests/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/findings/$$t- build/fuzz/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

run: build
	./build/release/player/vesko-player demo --audio-out build/release/demo-audio.wav

test: format-check build build-asan build-fuzz
	cd build/release && ctest --output-on-failure -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=$${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1} \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)
	cd build/fuzz && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build

# Tracked sources only: .deps/ holds V8's headers and build/ generated files.
format: deps
	git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format-14 -i

format-check: deps
	git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format-14 --dry-run --Werror
