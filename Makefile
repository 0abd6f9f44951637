# Top-level driver. `make run` boots the image in QEMU; `make test` runs
# every test. Both install what they need first (scripts/setup).

BUILD   ?= build
JOBS    ?= $(shell nproc)
KERNEL  ?=
SUDO    := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_G := -G "Unix Makefiles"

FLAVOURS := image host native

.PHONY: all setup configure build image run test bench-kernel bench-xz bench-boot clean $(addprefix build-,$(FLAVOURS))

all: build

setup:
	@scripts/setup $(abspath $(BUILD))

# The image flavour's configure command (make image runs it too).
CONFIGURE_IMAGE = cmake -S . -B $(BUILD)/image $(CMAKE_G) -DOMREK_FLAVOUR=image \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-none-eabi.cmake \
	  -DOMREK_DEPS=$(abspath $(BUILD))/deps -DCMAKE_BUILD_TYPE=Release

$(BUILD)/image/CMakeCache.txt:
	$(CONFIGURE_IMAGE)

$(BUILD)/host/CMakeCache.txt:
	cmake -S . -B $(BUILD)/host $(CMAKE_G) -DOMREK_FLAVOUR=host \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabi.cmake \
	  -DOMREK_DEPS=$(abspath $(BUILD))/deps

$(BUILD)/native/CMakeCache.txt:
	cmake -S . -B $(BUILD)/native $(CMAKE_G) -DOMREK_FLAVOUR=native \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DOMREK_DEPS=$(abspath $(BUILD))/deps -DCMAKE_BUILD_TYPE=Release

configure: $(addprefix $(BUILD)/,$(addsuffix /CMakeCache.txt,$(FLAVOURS)))

# Everything of the image flavour that the tests use; build/omrek.img is
# not part of it (make image writes that one).
build-image: $(BUILD)/image/CMakeCache.txt
	cmake --build $(BUILD)/image -j $(JOBS)

build-host: $(BUILD)/host/CMakeCache.txt
	cmake --build $(BUILD)/host -j $(JOBS)

build-native: $(BUILD)/native/CMakeCache.txt
	cmake --build $(BUILD)/native -j $(JOBS)

build: setup
	$(MAKE) build-image build-host build-native

# make image [KERNEL=FILE]: the boot image alone, in $(BUILD)/omrek.img;
# without KERNEL the test kernel is packed. The path reaches the packer
# through the environment, untouched by make or the shell (spaces and all);
# a relative one is taken from where the user stands: PWD, which make -C
# leaves alone.
image: export KERNEL := $(KERNEL)
image: export OMREK_CALLER_DIR := $(PWD)
image:
	@scripts/setup --quiet $(abspath $(BUILD))
	@python3 tools/make_image.py $(BUILD) $(JOBS) -- $(CONFIGURE_IMAGE)

# The UEFI road: AAVMF32 firmware starts the image as an EFI application.
# On a terminal the serial console is the terminal (Ctrl-A X leaves QEMU).
run: image
	@python3 tests/qemu/run.py --interactive --scenario aavmf-kernel --image $(BUILD)/omrek.img

# One CTest run over the three flavours, so that one summary covers all.
test: setup
	$(MAKE) build-image build-host build-native
	printf 'subdirs("image" "host" "native")\n' > $(BUILD)/CTestTestfile.cmake
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 900

clean:
	rm -rf $(BUILD)/image $(BUILD)/host $(BUILD)/native $(BUILD)/omrek.img $(BUILD)/CTestTestfile.cmake

# The benchmarks' build: the image flavour with the test kernel padded to a
# realistic size with real ARM code, and time stamps around the relocation,
# the decoding and the block check (only in this build).
BENCH_DIR = $(abspath $(BUILD))/bench
bench-kernel: setup
	cmake -S . -B $(BENCH_DIR) $(CMAKE_G) -DOMREK_FLAVOUR=image \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-none-eabi.cmake \
	  -DOMREK_DEPS=$(abspath $(BUILD))/deps -DCMAKE_BUILD_TYPE=Release \
	  -DOMREK_TESTKERNEL_PAD=ON -DOMREK_BENCH_MARKS=ON \
	  -DOMREK_KERNEL=$(BENCH_DIR)/tests/kernel/testkernel-padded.bin \
	  -DOMREK_IMAGE_OUT=$(BENCH_DIR)/omrek-bench.img >/dev/null
	cmake --build $(BENCH_DIR) -j $(JOBS) --target testkernel_padded

# Decoder throughput against liblzma, both built by gcc -O2, on three
# payloads packed as the image packs its kernel: real ARM code (the padded
# test kernel, or BENCH_KERNEL=FILE), text and incompressible data.
BENCH_KERNEL ?= $(BENCH_DIR)/tests/kernel/testkernel-padded.bin
BENCH_XZ_DIR = $(abspath $(BUILD))/bench-xz
bench-xz: bench-kernel
	$(MAKE) build-native
	python3 xz/bench/make_payloads.py $(BENCH_XZ_DIR) --arm $(BENCH_KERNEL)
	$(BUILD)/native/xz/bench_xz arm=$(BENCH_XZ_DIR)/arm.xz text=$(BENCH_XZ_DIR)/text.xz \
	  random=$(BENCH_XZ_DIR)/random.xz

# Instructions from the image's first byte to the kernel's first one, per
# output byte and split by part (deterministic under -icount).
bench-boot: bench-kernel
	cmake --build $(BENCH_DIR) -j $(JOBS) --target omrek_image
	python3 tests/qemu/bench_boot.py $(BENCH_DIR)/omrek-bench.img \
	  --payload $(BENCH_DIR)/boot/omrek_image/payload.xz
