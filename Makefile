# Vestrak: the two set-up commands are `make demo` and `make test`.
# `make` and `make demo` build only build/vestrak (no GoogleTest needed); `make test`
# turns the tests on in the same folder and builds and runs everything.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
# Installs (as root) or names the header packages the build needs.
PACKAGES = sh cmake/build_packages.sh

.PHONY: all release test test-release test-asan demo bench fuzz clean format format-check

all: release

release:
	$(PACKAGES)
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DVESTRAK_TESTS=OFF
	$(CMAKE) --build build -j$(JOBS) --target vestrak

test: test-release test-asan

test-release:
	$(PACKAGES)
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DVESTRAK_TESTS=ON
	$(CMAKE) --build build -j$(JOBS)
	cd build && ctest --output-on-failure -j$(JOBS)

test-asan:
	$(PACKAGES)
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTRAK_SANITIZE=ON
	$(CMAKE) --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS)

demo: release
	./examples/demo.sh build/vestrak

bench:
	$(PACKAGES)
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESTRAK_BENCH=ON -DVESTRAK_TESTS=OFF
	$(CMAKE) --build build-bench -j$(JOBS)

# libFuzzer targets; run one with e.g. build-fuzz/refpack_decode_fuzzer -max_total_time=600
# (README.md, Fuzzing: corpora, absolute paths, adding a finding). make test replays
# their corpora without clang.
fuzz:
	$(PACKAGES)
	$(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTRAK_FUZZ=ON \
	  -DVESTRAK_TESTS=OFF -DVESTRAK_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
	$(CMAKE) --build build-fuzz -j$(JOBS)

clean:
	rm -rf build build-asan build-bench build-fuzz build-dist dist

# The sources in the style of .clang-format; format-check fails on any difference.
SOURCES = $(shell git ls-files '*.cc' '*.h')
format:
	clang-format -i $(SOURCES)
format-check:
	@clang-format --dry-run --Werror $(SOURCES) && echo "format-check: every source follows .clang-format"

# Windows executables: build-win32/vestrak.exe, the static 32-bit release, and
# build-win64/vestrak.exe, the same code for 64 bits that the command-line tests
# run under Wine. Needs the mingw-w64 cross compilers.
.PHONY: windows windows-release
windows: windows-release
	$(PACKAGES)
	$(CMAKE) -S . -B build-win64 -DCMAKE_BUILD_TYPE=Release -DVESTRAK_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
	$(CMAKE) --build build-win64 -j$(JOBS) --target vestrak
windows-release:
	$(PACKAGES)
	$(CMAKE) -S . -B build-win32 -DCMAKE_BUILD_TYPE=Release -DVESTRAK_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
	$(CMAKE) --build build-win32 -j$(JOBS) --target vestrak

# The release packages, dist/vestrak-<version>-windows-x86.zip and
# dist/vestrak-<version>-linux-x86_64.tar.gz (packaging/make_dist.sh says what they
# hold). Needs the mingw-w64 cross compilers and zip.
.PHONY: dist
dist: windows-release
	$(PACKAGES)
	$(CMAKE) -S . -B build-dist -DCMAKE_BUILD_TYPE=Release -DVESTRAK_TESTS=OFF -DVESTRAK_STATIC=ON
	$(CMAKE) --build build-dist -j$(JOBS) --target vestrak
	bash packaging/make_dist.sh
