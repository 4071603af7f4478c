# make        build build/vorla-apply
# make run    build, then start it in this terminal
# make test   build, then every test (installs what is missing first), the Windows
#             build's under wine included
# make windows        build/windows/vorla-apply.exe: the Windows program, cross-built
#                     with mingw-w64, static (no DLLs beyond the system's)
# make test-windows   the unit and program tests built for Windows and run under wine

BUILD ?= build
TEST_BUILD ?= build/asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test deps bench clean format format-check

# Warnings as errors: off for a plain build, on for the project's own checks.
WERROR ?= OFF
test bench fuzz windows-test-build: WERROR = ON

all:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLA_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target vorla-apply

run: all
	@./$(BUILD)/vorla-apply

deps:
	@sh tools/install-deps.sh

test: deps format-check all windows-test-build
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORLA_TESTS=ON -DVORLA_SANITIZE=ON -DVORLA_WERROR=ON $(WINE_E2E) >/dev/null
	@cmake --build $(TEST_BUILD) -j$(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS)
	@echo "unit and program tests built for Windows, under wine:"
	@cd $(WIN_TEST_BUILD) && $(WINE_ENV) ctest --output-on-failure
	@echo "end-to-end tests against the release binary $(BUILD)/vorla-apply:"
	@VORLA_E2E_BINARY="$(CURDIR)/$(BUILD)/vorla-apply" $(TEST_BUILD)/e2e_tests --gtest_brief=1

# Every tracked .cpp and .h is as clang-format leaves it.
format-check:
	@clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h') || { echo "not clang-format clean: make format"; exit 1; }

bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLA_BENCH=ON -DVORLA_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b || exit 1; done

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)

# make install [PREFIX=/usr/local] [DESTDIR=...]
#             the program and its manual page under PREFIX
# make screenshots
#             pictures of every screen: docs/screens/*.ans, rendered to PNG by ansilove
PREFIX ?= /usr/local

.PHONY: install screenshots

install: all
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

screenshots:
	@command -v ansilove >/dev/null || { echo "screenshots need ansilove (Debian package ansilove)"; exit 1; }
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target make_screens
	@$(BUILD)/make_screens docs/screens >/dev/null
	@for f in docs/screens/*.ans; do \
	  ansilove -q -o "$${f%.ans}.png" "$$f" >/dev/null || exit 1; echo "$${f%.ans}.png"; \
	done

# make fuzz [FUZZ_SECONDS=60]
#             the fuzz targets built with clang++ and run one after another for
#             FUZZ_SECONDS each; inputs that add coverage join fuzz/corpus/<target>
FUZZ_BUILD ?= build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: fuzz

fuzz:
	@command -v clang++ >/dev/null || { echo "fuzzing needs clang++ and libFuzzer (Debian packages clang, libclang-rt-dev)"; exit 1; }
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLA_FUZZ=ON -DVORLA_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_key_decoder fuzz_line_editor fuzz_program
	@FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run.sh $(FUZZ_BUILD)

# ---- Windows ---------------------------------------------------------------------------
WIN_BUILD ?= build/windows
WIN_TEST_BUILD ?= build/windows-test
WIN_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
WINE_PREFIX = $(abspath build/wine)
# wine keeps its Windows directory tree here, made on first use, and stays quiet.
WINE_ENV = WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all
# What the end-to-end tests that run the Windows program under wine need.
WINE_E2E = -DVORLA_WINDOWS_BUILD=$(abspath $(WIN_BUILD)) \
  -DVORLA_WINDOWS_TEST_BUILD=$(abspath $(WIN_TEST_BUILD)) -DVORLA_WINE_PREFIX=$(WINE_PREFIX)

.PHONY: windows windows-deps wine-prefix windows-test-build test-windows

windows-deps:
	@sh tools/install-windows-deps.sh

windows: windows-deps
	@cmake -S . -B $(WIN_BUILD) $(WIN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DVORLA_WERROR=$(WERROR) >/dev/null
	@cmake --build $(WIN_BUILD) -j$(JOBS) --target vorla-apply

wine-prefix: windows-deps
	@[ -f build/wine/system.reg ] || { mkdir -p build && echo "making the wine prefix build/wine" && \
	  $(WINE_ENV) wine wineboot --init >/dev/null 2>&1 && $(WINE_ENV) wineserver -w; }

# The program and the test programs for Windows, and a wine to run them in.
windows-test-build: windows wine-prefix
	@cmake -S . -B $(WIN_TEST_BUILD) $(WIN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Debug -DVORLA_TESTS=ON -DVORLA_WERROR=ON >/dev/null
	@cmake --build $(WIN_TEST_BUILD) -j$(JOBS)

test-windows: windows-test-build
	@cd $(WIN_TEST_BUILD) && $(WINE_ENV) ctest --output-on-failure
