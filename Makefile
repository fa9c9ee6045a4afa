# Quick start: `make run` starts the window, `make test` runs every test.
# Both install the Debian packages that are missing first (and only those).

# Build and test. Liberation Sans and Mono stand in for Tahoma and Courier
# (DejaVu runs wider, and the captions would overlap).
PACKAGES := cmake ninja-build g++ qt6-base-dev libgl-dev libgtest-dev \
            libbenchmark-dev libtomlplusplus-dev fonts-dejavu-core fonts-liberation2
# Cross toolchain, emulator and fuzzing: the sample rebuild check, the
# differential tests, the fuzzers and the benchmarks' peers.
TOOL_PACKAGES := gcc-riscv64-unknown-elf binutils-riscv64-unknown-elf clang lld \
                 libclang-rt-14-dev qemu-user hyperfine valgrind xvfb xauth python3 \
                 clang-format shellcheck pyflakes3 picolibc-riscv64-unknown-elf \
                 qemu-system-misc gdb-multiarch

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)

define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

.PHONY: deps deps-tools build run test lint test-asan bench difftest difftest-disasm difftest-asm \
        difftest-calls fuzz clean

deps:
	$(call install_missing,$(PACKAGES))

deps-tools: deps
	$(call install_missing,$(TOOL_PACKAGES))

# CMAKE_ARGS="-DTARNWICK_WERROR=ON" (as CI builds) makes warnings errors.
CMAKE_ARGS ?=

build: deps
	cmake --preset release $(CMAKE_ARGS) >/dev/null
	cmake --build --preset release -j $(JOBS)

run: window
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  echo "Start it from a desktop session, or under Xvfb: xvfb-run make run"; \
	  exit 1; \
	fi
	./build/release/ui/tarnwick

# Every test runs: the cross tools, qemu and Xvfb that some need come first.
test: deps-tools build
	QT_QPA_PLATFORM=offscreen ctest --preset release -j $(JOBS)

# clang-format, shellcheck and pyflakes over the tree (tools/lint.sh).
lint: deps-tools
	./tools/lint.sh

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ctest --preset asan -j $(JOBS)

# Differential tests against qemu-riscv32, from listings and from ELF files:
# make difftest SEEDS="1 2 3" or SEEDS=1-500
difftest: build deps-tools
	./difftest/run.sh $(SEEDS)
	./difftest/run.sh --elf $(SEEDS)

# The disassembler against objdump: make difftest-disasm SEEDS=1-2000
difftest-disasm: build deps-tools
	./difftest/run.sh --disasm $(SEEDS)

# The assembler against GNU as and ld: make difftest-asm SEEDS=1-1000
difftest-asm: build deps-tools
	./difftest/asm/run.sh $(SEEDS)

# The environment calls against qemu-riscv32 (write, read, brk, exit from
# assembly and C) and qemu-system-riscv32 -semihosting (picolibc's
# --oslib=semihost): make difftest-calls SEEDS=1-100
difftest-calls: build deps-tools
	./difftest/calls/run.sh $(SEEDS)

# Replays the fuzz corpora, then fuzzes each target for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz: deps-tools
	./fuzz/run.sh $(FUZZ_SECONDS)

bench: deps-tools
	./bench/run.sh

clean:
	rm -rf build

# --- Shipping: the window alone, the Debian package, the screenshot ---------
# Validators for the install test and the package, and the screenshot's tools.
SHIP_PACKAGES := dpkg-dev desktop-file-utils appstream lintian man-db librsvg2-bin \
                 xvfb xauth xdotool imagemagick
TOOL_PACKAGES += $(SHIP_PACKAGES)

.PHONY: window package screenshot

# Only what the window needs: make run starts it without building the tests.
window: deps
	cmake --preset release >/dev/null
	cmake --build --preset release --target tarnwick -j $(JOBS)

# build/release/package/simple-tarnwick_VERSION_ARCH.deb, checked by lintian.
package: build
	$(call install_missing,$(SHIP_PACKAGES))
	cd build/release && cpack
	lintian --fail-on error,warning build/release/package/*.deb

# docs/screenshot.png and the guide's pictures: the real window under Xvfb.
screenshot: window
	$(call install_missing,$(SHIP_PACKAGES))
	./tools/screenshot.sh build/release/ui/tarnwick
