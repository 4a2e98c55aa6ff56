# The two commands a person needs: `make run` and `make test`. Both install
# whatever Debian packages are missing first. `make pictures` draws the
# README's pictures again; `make install PREFIX=...` installs the programs,
# their manual pages and their desktop files, `make uninstall` takes away
# exactly what the last install put down; `make deb` builds the Debian
# package into $(BUILD)/deb.

BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# What building and running need, and what the tests need on top.
RUN_PACKAGES := cmake g++ make pkg-config libsdl2-dev libwayland-dev libpng-dev
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev libbenchmark-dev python3 xvfb xdotool \
	x11-apps x11-utils imagemagick tmux man-db strace time openbox weston
# The console font the text screen's glyphs come from, to check them against.
TEST_PACKAGES += console-setup-linux

# The page: the web build (Debian's emscripten), and its test in a browser.
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
WEB_PACKAGES := cmake make emscripten
TEST_PACKAGES += emscripten chromium nodejs

# The Windows program: cross-built with Debian's mingw-w64 into
# $(WINDOWS_BUILD)/draxum.exe; its tests run under wine (make windows-test,
# and make test).
WINDOWS_BUILD ?= build-windows
WINDOWS_PACKAGES := cmake make mingw-w64 googletest
TEST_PACKAGES += mingw-w64 googletest wine wine64

# make test's second pass: the same tree under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang for its fuzz targets.
SANITIZE_BUILD ?= build-asan
TEST_PACKAGES += clang libclang-rt-14-dev
# And a short real session under valgrind, in the first.
TEST_PACKAGES += valgrind

# The Debian package, and the checks of it and of the desktop files.
DEB_PACKAGES := $(RUN_PACKAGES) build-essential debhelper dpkg-dev
TEST_PACKAGES += build-essential debhelper dpkg-dev lintian desktop-file-utils appstream
# The screen saver that runs the program as its hack, under its tests.
TEST_PACKAGES += xscreensaver

.PHONY: all build programs testbuild run test bench pictures install uninstall deb deps \
	test-deps clean web serve-web sanitize sanitize-run soak windows windows-test

all: deps
	@$(MAKE) --no-print-directory build

# Install the packages of $(1) that dpkg does not know as installed.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
		| grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		if [ "$$(id -u)" -eq 0 ]; then sudo=; else sudo=sudo; fi; \
		$$sudo apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(RUN_PACKAGES))

test-deps:
	$(call install_missing,$(TEST_PACKAGES))
	$(if $(shell command -v npm),,$(call install_missing,npm))

# Configure the build directory $(1) with the flags $(2). A configure that
# fails takes its cache away: the rules below take a cache for a configured
# tree, and the next make must configure again rather than build nothing.
configure = cmake -S . -B $(1) $(2) || { rm -f $(1)/CMakeCache.txt; exit 1; }

# Not asked either way, a build has the tests when GoogleTest is found.
$(BUILD)/CMakeCache.txt:
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS))

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# What running needs and no more: the programs and the module they load.
programs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target draxum draxum-render

# Everything, the tests asked for: without their packages this fails, never
# leaves them out.
testbuild:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
		$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) -DBUILD_TESTING=ON); \
	elif ! grep -qx 'BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt; then \
		$(call configure,$(BUILD),-DBUILD_TESTING=ON); \
	fi
	cmake --build $(BUILD) -j $(JOBS)

run: deps
	@$(MAKE) --no-print-directory programs
	$(BUILD)/draxum

test: test-deps
	@$(MAKE) --no-print-directory testbuild
	@$(MAKE) --no-print-directory sanitize-run
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The unit tests, the end-to-end runs (not the page's) and a minute of each
# fuzz target, any sanitizer report failing its test.
sanitize: test-deps
	@$(MAKE) --no-print-directory sanitize-run

$(SANITIZE_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ $(call configure,$(SANITIZE_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DDRAXUM_SANITIZE=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS))

sanitize-run: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -LE web

# A hundred million frames at full speed in a window on a private X server,
# resident memory sampled each second; outside make test.
soak: test-deps
	@$(MAKE) --no-print-directory testbuild
	python3 tests/soak/soak.py $(BUILD)/tests/draxum-soak

bench: test-deps
	@$(MAKE) --no-print-directory testbuild
	python3 bench/suite.py $(BUILD)

# The page, built into $(WEB_BUILD)/page, and served there for a browser on
# this machine.
web:
	$(call install_missing,$(WEB_PACKAGES))
	@test -f $(WEB_BUILD)/CMakeCache.txt || \
		emcmake $(call configure,$(WEB_BUILD),-DCMAKE_BUILD_TYPE=Release)
	cmake --build $(WEB_BUILD) -j $(JOBS)

# The page's server: the address once it listens, or one line that names
# WEB_PORT when it cannot.
define SERVEPAGE
import errno, functools, http.server, sys
port, page = sys.argv[1], sys.argv[2]
if not port.isdigit() or not 0 < int(port) < 65536:
    sys.exit(f"make serve-web: WEB_PORT={port} is not a port number (1 to 65535)")
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=page)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), handler)
except OSError as e:
    why = "is in use" if e.errno == errno.EADDRINUSE else f"cannot be had ({e.strerror})"
    sys.exit(f"make serve-web: port {port} on 127.0.0.1 {why}; choose another with WEB_PORT=N")
print(f"Open http://127.0.0.1:{port}/ (Ctrl-C stops the server)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
endef
export SERVEPAGE

serve-web: web
	@python3 -c "$$SERVEPAGE" "$(WEB_PORT)" "$(WEB_BUILD)/page"

windows:
	$(call install_missing,$(WINDOWS_PACKAGES))
	@test -f $(WINDOWS_BUILD)/CMakeCache.txt || \
		$(call configure,$(WINDOWS_BUILD),-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=Release)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows build's unit tests under wine, in a private prefix in the build.
windows-test: windows
	$(call install_missing,wine wine64)
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

# A still after 5000 frames, and the way there as an animation of every 10th.
pictures: deps
	@$(MAKE) --no-print-directory programs
	$(BUILD)/draxum-render 5000 docs/still.png
	$(BUILD)/draxum-render 5000 docs/preview.png --every 10

install: deps
	@$(MAKE) --no-print-directory build
	cmake --install "$(BUILD)" --prefix "$(PREFIX)"

# What the last install into the same DESTDIR wrote, as it wrote it, and the
# directories it had to create, once empty (packaging/uninstall.cmake). A
# PREFIX given must be that install's.
uninstall:
	cmake -DBUILD="$(abspath $(BUILD))" $(GIVENPREFIX) -P packaging/uninstall.cmake
GIVENPREFIX = $(if $(filter command line environment,$(origin PREFIX)),-DPREFIX="$(PREFIX)")

# Built by debhelper from a copy of the tree in $(BUILD)/deb, the package
# left beside it there.
deb:
	$(call install_missing,$(DEB_PACKAGES))
	sh packaging/makedeb.sh . $(BUILD)/deb

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(WINDOWS_BUILD) $(WEB_BUILD)
