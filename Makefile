# The two commands of the README: `make run` and `make test`. Both install missing Debian packages first.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps configure build build-game run install test bench docs format clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The game, its demo data and the tools, without the tests and the sanitized builds.
build-game: configure
	cmake --build $(BUILD) -j $(JOBS) --target play

# Starts the game in the demo game directory. Extra options: make run ARGS="--windowed".
run: build-game
	$(BUILD)/korvane --data $(BUILD)/game $(ARGS)

# Installs the game, the tools, the demo game and the desktop files under PREFIX: make install PREFIX=~/.local
install: build-game
	cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	$(BUILD)/korvane_bench

# Writes docs/scripting.md from the script functions' table (a test fails while the committed file is stale).
docs: configure
	cmake --build $(BUILD) -j $(JOBS) --target korvane_script_reference
	$(BUILD)/korvane_script_reference docs/scripting.md

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
