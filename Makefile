# The README's two commands. Both install what is missing, configure and build first.
BUILD   ?= build
JOBS    ?= $(shell nproc)
WERROR  ?= $(if $(CI),ON,OFF)
CMAKE_FLAGS ?=
CORE_FLAGS = -DVANTREL_GUI=OFF -DVANTREL_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=Debug

.PHONY: all deps configure build run test test-asan test-tsan test-fuzz fuzz-build bench fuzz install uninstall package package-test clean

all: build

deps:
	@sh scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DVANTREL_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The desktop gadget when there is a display, otherwise the console monitor with its default profile.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	    echo "Starting $(BUILD)/app/Vantrel"; exec $(BUILD)/app/Vantrel; \
	else \
	    echo "No display: starting $(BUILD)/service/kestovar -run (Control-C ends it)"; \
	    exec $(BUILD)/service/kestovar -run; \
	fi

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan test-tsan test-fuzz

# The engine, profile and diagram suites once more under the sanitizers, each in its own build folder.
test-asan: deps
	@cmake -S . -B build-asan -G Ninja $(CORE_FLAGS) -DVANTREL_SANITIZE=address,undefined >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	    ctest --output-on-failure -L core -j $(JOBS)

test-tsan: deps
	@cmake -S . -B build-tsan -G Ninja $(CORE_FLAGS) -DVANTREL_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	    ctest --output-on-failure -L core -j $(JOBS)

bench: deps
	@sh scripts/install-deps --extra
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@sh bench/run-all

# The fuzz targets with clang and libFuzzer, and kestovar and the libraries built by clang too.
fuzz-build: deps
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTREL_GUI=OFF -DVANTREL_FUZZ=ON -DBUILD_TESTING=OFF \
	    -DVANTREL_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

# Part of make test: the clang build must link, and every seed of the corpora must pass.
test-fuzz: fuzz-build
	@sh tests/fuzz/run-fuzzers --replay

fuzz: fuzz-build
	@sh tests/fuzz/run-fuzzers $(FUZZ_SECONDS)

# Stripped Release programs, built apart from the debug build in build-release/. The manifest there
# is what `make uninstall` removes again.
PREFIX ?= /usr/local
# Not -Werror: at -O3 GCC 12 warns of null dereferences inside the standard library's own code.
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVANTREL_WERROR=OFF
install: deps
	@cmake -S . -B build-release -G Ninja $(RELEASE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-release -j $(JOBS)
	cmake --install build-release --strip
	@sh scripts/refresh-desktop-databases "$(DESTDIR)$(PREFIX)"

uninstall:
	@[ -f build-release/install_manifest.txt ] || { echo "uninstall: nothing was installed from here"; exit 1; }
	@sh scripts/uninstall build-release/install_manifest.txt
	@sh scripts/refresh-desktop-databases "$(DESTDIR)$(PREFIX)"

# Debian packages in build-package/: kestovar (no GUI libraries) and vantrel (the desktop programs).
package: deps
	@sh scripts/install-deps --package
	@cmake -S . -B build-package -G Ninja $(RELEASE_FLAGS) -DCMAKE_INSTALL_PREFIX=/usr $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB
	@sh scripts/check-packages build-package

# The packages installed into a fresh Debian 12 root, run there, removed and purged.
package-test: package
	@sh scripts/package-test build-package

clean:
	rm -rf $(BUILD) build-asan build-tsan build-bench build-fuzz build-release build-package
