# A thin front over the CMake presets. `make` builds everything into dist/; `make test` runs
# every test, as many at a time as there are processors (TEST_JOBS); `make fuzz` fuzzes the
# record walker and then the background decoder for FUZZ_SECONDS each, keeping what they find in
# build/fuzz and build/fuzz-bmp between campaigns. All of them install the Debian packages they
# miss first (as root).
.PHONY: all deps native mingw dist previews test fuzz bench mutants clean

TEST_JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

all: dist previews

deps:
	@./scripts/deps.sh

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native

mingw: native
	cmake --preset mingw >/dev/null
	cmake --build --preset mingw

dist: mingw
	cmake --install build/mingw --prefix dist >/dev/null
	install -m 755 scripts/gaugehost.sh dist/gaugehost
	install -m 644 scripts/wine-env dist/wine-env

previews: dist
	./scripts/previews.sh

test: dist
	ctest --preset native -j $(TEST_JOBS)
	./scripts/wine-session start
	ctest --preset mingw -j $(TEST_JOBS); status=$$?; ./scripts/wine-session stop; exit $$status

fuzz: dist
	sh tests/fuzz/run_fuzz.sh --campaign build/native/tests/fuzz/record_walker_fuzz \
	  build/native/tests/write_broken_modules build/fuzz $(FUZZ_SECONDS) build/mingw/bin
	sh tests/fuzz/run_fuzz.sh --campaign --kept tests/fuzz/bmp_corpus --malloc-limit 64 \
	  build/native/tests/fuzz/bmp_fuzz - build/fuzz-bmp $(FUZZ_SECONDS)

# The panel soak test at 10^5 lifecycles per gauge, outside `make test`; it prints its figures.
bench: dist
	./scripts/wine-session start
	cd build/mingw/bin && ZEL_SOAK_LIFECYCLES=100000 ../../../scripts/wine-run ./module_tests.exe \
	  --gtest_filter='PanelSoak.*'; status=$$?; cd ../../.. && ./scripts/wine-session stop; exit $$status

# The mutation campaign over MUTANTS mutants of the built modules, outside `make test`; it prints
# its figures and keeps the mutants that fail in build/mutants.
MUTANTS ?= 3000
mutants: dist
	./scripts/wine-session start
	ZEL_WINEPREFIX=$(CURDIR)/build/mingw/wine python3 tests/mutation/campaign.py --count $(MUTANTS) \
	  --jobs $(TEST_JOBS) --keep build/mutants dist/gaugehost dist/*.gau; status=$$?; ./scripts/wine-session stop; exit $$status

clean:
	rm -rf build dist
