# make run   install what is missing, build, run the player on the demo game
#            (its audio mix goes to build/release/demo-audio.wav)
# make test  install what is missing, check the format, build both configurations, run the tests
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test deps build build-asan bench clean format format-check

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/release -j $(JOBS)

build-asan: deps
	@cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESKO_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/asan -j $(JOBS)

run: build
	./build/release/player/vesko-player demo --audio-out build/release/demo-audio.wav

test: format-check build build-asan
	cd build/release && ctest --output-on-failure -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=$${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1} \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build

# Tracked sources only: .deps/ holds V8's headers and build/ generated files.
format: deps
	git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format-14 -i

format-check: deps
	git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format-14 --dry-run --Werror
