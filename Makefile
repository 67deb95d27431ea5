# Top-level entry points. `make test` and `make demo` do all set-up on a fresh
# Debian machine: when run as root they install missing build tools first.

BUILD_DIR   ?= build
ASAN_DIR    ?= build-asan
GENERATOR   ?= Ninja
BUILD_TYPE  ?= RelWithDebInfo
JOBS        ?= $(shell nproc)

APT_PACKAGES := cmake g++ ninja-build libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
PY_APT_PACKAGES := python3-dev pybind11-dev python3-pybind11 python3-pytest
DASK_APT_PACKAGES := python3-dask python3-distributed python3-fsspec
CMAKE_FLAGS  := -G $(GENERATOR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

.PHONY: all deps configure build test sanitize-test fuzz bench format clean gallery python install-python gallery-surface

all: build

# Installs what the build needs when a tool or header is missing.
deps:
	@missing=""; \
	command -v cmake >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	command -v ninja >/dev/null 2>&1 || missing="$$missing ninja-build"; \
	[ -f /usr/include/gtest/gtest.h ] || missing="$$missing libgtest-dev libgmock-dev"; \
	[ -f /usr/include/benchmark/benchmark.h ] || missing="$$missing libbenchmark-dev"; \
	[ -f /usr/include/zlib.h ] || missing="$$missing zlib1g-dev"; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(APT_PACKAGES); \
	  else \
	    echo "missing build dependencies:$$missing (run as root or install: $(APT_PACKAGES))"; exit 1; \
	  fi; \
	fi
	@# RDKit serves the oracle tests, which skip without it; installed when root.
	@if ! /usr/bin/python3 -c 'import rdkit' >/dev/null 2>&1 && [ "$$(id -u)" = 0 ]; then \
	  echo "installing: python3-rdkit (oracle tests)"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-rdkit; \
	fi
	@# The Python package builds with pybind11 and the Python headers, and its
	@# tests run under pytest; installed when root, else the package is skipped.
	@pymissing=""; \
	[ -f /usr/include/pybind11/pybind11.h ] || pymissing="$$pymissing pybind11-dev python3-pybind11"; \
	ls /usr/include/python3*/Python.h >/dev/null 2>&1 || pymissing="$$pymissing python3-dev"; \
	/usr/bin/python3 -c 'import pytest' >/dev/null 2>&1 || pymissing="$$pymissing python3-pytest"; \
	if [ -n "$$pymissing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$pymissing (Python package)"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(PY_APT_PACKAGES); \
	  else \
	    echo "note: the Python package needs$$pymissing (run as root or install: $(PY_APT_PACKAGES))"; \
	  fi; \
	fi
	@# dravin.dask and `dravin 3d --dask` run on Dask and Distributed, reading
	@# inputs through fsspec; installed when root, else their tests skip.
	@if ! /usr/bin/python3 -c 'import dask, distributed, fsspec' >/dev/null 2>&1; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing: $(DASK_APT_PACKAGES) (Dask cluster runs)"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(DASK_APT_PACKAGES); \
	  else \
	    echo "note: dravin --dask needs $(DASK_APT_PACKAGES) (run as root or install them)"; \
	  fi; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-test: deps
	cmake -S . -B $(ASAN_DIR) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DDRAVIN_SANITIZER=address,undefined -DDRAVIN_BUILD_BENCHMARKS=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# The SMILES reader and the molfile/SD reader under libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer for FUZZ_SECONDS each,
# starting from the committed seed corpora (copied to temporary directories,
# so the tree stays unchanged). Needs clang with its fuzzer runtime; installed
# when run as root and missing.
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 45
FUZZ_CXX     ?= clang++
fuzz: deps
	@if ! command -v $(FUZZ_CXX) >/dev/null 2>&1 || \
	   [ ! -f "$$($(FUZZ_CXX) -print-file-name=libclang_rt.fuzzer-$$(uname -m).a)" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing: clang libclang-rt-dev"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev; \
	  else \
	    echo "missing clang with its fuzzer runtime (run as root or install: clang libclang-rt-dev)"; exit 1; \
	  fi; \
	fi
	cmake -S fuzz -B $(FUZZ_DIR) -G $(GENERATOR) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@for target in smiles molfile; do \
	  corpus=$$(mktemp -d) && cp fuzz/corpus/$$target/* "$$corpus"/ && \
	  $(FUZZ_DIR)/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=30 -print_final_stats=1 \
	    -dict=fuzz/$$target.dict -artifact_prefix=$(FUZZ_DIR)/$$target- "$$corpus"; \
	  status=$$?; rm -rf "$$corpus"; [ $$status = 0 ] || exit $$status; \
	done

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

# SVG pictures of 30 varied molecules of the development set (drug-like,
# steroids, sugars, cis/trans, spiro, bridged, cages, macrocycles), laid out
# by the 2D layout, written to gallery/; gallery/index.html shows the
# pictures of `dravin 2d` beside RDKit's of the same molecules.
SHARED_DIR     ?= ../shared
GALLERY_LINES  := 1,2,3,5,17,51,60,78,487,540,587,591,700,750,900,1000,1200,1500,1700,1750,1936,1953,1971,2015,2099,2111,2129,2136,2154,2161
gallery: configure gallery-surface
	cmake --build $(BUILD_DIR) --target depict2d -j $(JOBS)
	mkdir -p gallery
	$(BUILD_DIR)/tools/depict2d --svg gallery --lines $(GALLERY_LINES) $(SHARED_DIR)/datasets/smiles-dev.smi
	cmake --build $(BUILD_DIR) --target dravin_cli_main -j $(JOBS)
	/usr/bin/python3 tools/gallery.py --dravin $(BUILD_DIR)/cli/dravin --lines $(GALLERY_LINES) --out gallery $(SHARED_DIR)/datasets/smiles-dev.smi

# PNG pictures of the molecular surface of a few crystal ligands, the points
# coloured by electrostatic potential (matplotlib from Debian's
# python3-matplotlib), written to gallery/.
gallery-surface: configure
	cmake --build $(BUILD_DIR) --target dravin_cli_main dravin -j $(JOBS)
	mkdir -p gallery
	/usr/bin/python3 tools/surface_gallery.py --dravin $(BUILD_DIR)/cli/dravin \
	  --sdf $(SHARED_DIR)/datasets/crystal-dev.sdf --out gallery

# The main job on the bundled drug molecules: 2D coordinates as SDF and one
# SVG picture per molecule in examples/out/, with the summary line.
demo: build
	mkdir -p examples/out
	-$(BUILD_DIR)/cli/dravin 2d examples/drugs.smi -o examples/out/drugs-2d.sdf --errors examples/out/errors.tsv
	$(BUILD_DIR)/cli/dravin 2d -q examples/drugs.smi -o examples/out/pictures/
	-$(BUILD_DIR)/cli/dravin 3d -q examples/drugs.smi -o examples/out/drugs-3d.sdf --errors examples/out/errors-3d.tsv
	@echo "written: examples/out/drugs-2d.sdf, examples/out/pictures/*.svg, examples/out/drugs-3d.sdf"
	@echo "3D structures: examples/out/drugs-3d.sdf (open in any molecule viewer); failures: examples/out/errors-3d.tsv"

# The Python package dravin for /usr/bin/python3, staged in $(BUILD_DIR)/python
# (where `make test` runs its pytest suites).
python: configure
	cmake --build $(BUILD_DIR) --target dravin_python_package -j $(JOBS)

# Installs the package as one folder dravin/ (its modules, the extension,
# libdravin and the host libraries) into PYTHON_SITE: as root the site
# directory of /usr/bin/python3 for local packages
# (/usr/local/lib/python3.X/dist-packages), else the user's site directory.
PYTHON_SITE ?= $(shell if [ "$$(id -u)" = 0 ]; then \
  /usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_path("purelib"))'; \
  else /usr/bin/python3 -m site --user-site; fi)
install-python: python
	cmake --install $(BUILD_DIR) --component python --prefix $(PYTHON_SITE)
	cd / && /usr/bin/python3 -c 'import dravin; print("import dravin:", dravin.__file__)'

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
