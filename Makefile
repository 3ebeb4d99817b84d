# A thin front over the CMake presets. `make` builds everything into dist/; `make test` runs
# every test. Both install the Debian packages they miss first (as root).
.PHONY: all deps native mingw dist previews test clean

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
	ctest --preset native
	./scripts/wine-session start
	ctest --preset mingw; status=$$?; ./scripts/wine-session stop; exit $$status

clean:
	rm -rf build dist
