# make        build build/vorla-apply
# make run    build, then start it in this terminal, in build/run
# make test   build, then every test (installs what is missing first), the Windows
#             build's under wine included
# make web    build/web: the web terminal's site (the page, its script, xterm.js
#             from npm at the version package-lock.json pins), for websockify --web
# make windows        build/windows/vorla-apply.exe: the Windows program, cross-built
#                     with mingw-w64, static (no DLLs beyond the system's)
# make test-windows   the unit and program tests built for Windows and run under wine
# make bench          build the benchmarks and run each (figures: bench/RESULTS.md)
# make bench-load     the telnet load bench with 200, 500 and 1000 callers at once

BUILD ?= build
TEST_BUILD ?= build/asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test deps bench bench-load clean format format-check web

# Warnings as errors: off for a plain build, on for the project's own checks.
WERROR ?= OFF
test bench bench-load fuzz windows-test-build: WERROR = ON

all:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLA_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target vorla-apply

# The program starts in $(BUILD)/run, so the answer files land there and not
# in the checkout.
RUN_DIR = $(BUILD)/run

# Leaving with Ctrl-C (255) is an ordinary way out of a try, not a failure of
# make; any other code but 0 (a runtime error, a signal) is passed on.
run: all
	@mkdir -p $(RUN_DIR)
	@cd $(RUN_DIR) && ../vorla-apply; rc=$$?; \
	  echo "vorla-apply ran in $(abspath $(RUN_DIR)); its answer files are there."; \
	  case $$rc in 0|255) exit 0 ;; *) exit $$rc ;; esac

deps:
	@sh tools/install-deps.sh

web: deps
	@sh tools/make-web.sh $(BUILD) >/dev/null

# make test keeps to 80 columns: a build step or a finished test is one short
# line (no make directory lines, no ctest padding or parameter dumps);
# compiler messages, a failing test's output and the summary come as they are.
FIT_80 = awk ' \
  /^g?make(\[[0-9]+\])?: (Entering|Leaving) directory/ { next } \
  /^ +Start +[0-9]+: / { next } \
  /^\[ *[0-9]+%\] Building [A-Z]+ object / { \
    f = $$NF; sub(/CMakeFiles\/[^\/]*\.dir\//, "", f); sub(/\.o$$/, "", f); \
    print substr($$0, 1, index($$0, "]")) " Building " f; fflush(); next } \
  /^ *[0-9]+\/[0-9]+ +Test +\#[0-9]+: / && match($$0, /\.\.\.+[^.]*[0-9.]+ sec$$/) { \
    head = substr($$0, 1, RSTART - 1); st = substr($$0, RSTART); \
    sub(/^\.+ */, "", st); gsub(/  +/, " ", st); \
    sub(/ Test +\#[0-9]+:/, "", head); sub(/  \# GetParam\(\) = .*/, "", head); sub(/ +$$/, "", head); \
    w = 79 - length(st); n = length(head); \
    if (n > w) head = substr(head, 1, w - 18) ".." substr(head, n - 15); \
    printf "%s %s\n", sprintf("%-" w "s", head), st; fflush(); next } \
  /^\t* *[0-9]+ - / { sub(/  \# GetParam\(\) = .* \(/, " ("); } \
  { print; fflush() }'

# Runs a command through FIT_80 and keeps its exit status.
FIT_80_RC = $(abspath $(BUILD))/.fit80-rc
fit_80 = { $(1); echo $$? >$(FIT_80_RC); } 2>&1 | $(FIT_80); \
  rc=$$(cat $(FIT_80_RC)); rm -f $(FIT_80_RC); [ "$$rc" = 0 ]

test: deps format-check
	@mkdir -p $(BUILD)
	@$(call fit_80,$(MAKE) --no-print-directory all WERROR=ON)
	@$(call fit_80,$(MAKE) --no-print-directory windows-test-build)
	@sh tools/make-web.sh $(BUILD) >/dev/null
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORLA_TESTS=ON -DVORLA_SANITIZE=ON -DVORLA_WERROR=ON $(WINE_E2E) $(WEB_E2E) >/dev/null
	@$(call fit_80,cmake --build $(TEST_BUILD) -j$(JOBS))
	@echo "end-to-end tests against the release binary $(BUILD)/vorla-apply:"
	@VORLA_E2E_BINARY="$(CURDIR)/$(BUILD)/vorla-apply" $(TEST_BUILD)/e2e_tests --gtest_brief=1
	@echo "unit and program tests built for Windows, under wine:"
	@$(call fit_80,cd $(WIN_TEST_BUILD) && $(WINE_ENV) ctest --output-on-failure)
	@echo "every test of this system:"
	@$(call fit_80,cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS))

# Every tracked .cpp and .h is as clang-format leaves it.
format-check:
	@clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h') || { echo "not clang-format clean: make format"; exit 1; }

bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLA_BENCH=ON -DVORLA_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b || exit 1; done
	@sh tools/make-web.sh $(BUILD) >/dev/null
	@echo "== bench/bench_web_load.py"; /usr/bin/python3 bench/bench_web_load.py $(BUILD)/vorla-apply $(BUILD)/web

# make bench-load [BENCH_LOAD_CALLERS="200 500 1000"]
#             the telnet load bench once for each number of callers at once
#             (make bench runs it with 50)
BENCH_LOAD_CALLERS ?= 200 500 1000

bench-load: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLA_BENCH=ON -DVORLA_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target vorla-apply bench_telnet_load
	@for n in $(BENCH_LOAD_CALLERS); do echo "== $(BUILD)/bench_telnet_load, $$n callers"; \
	  BENCH_CALLERS=$$n $(BUILD)/bench_telnet_load || exit 1; done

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
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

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
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_key_decoder fuzz_line_editor fuzz_program fuzz_telnet fuzz_answer_file
	@FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run.sh $(FUZZ_BUILD)

# The web terminal's browser tests run against the site make web assembles.
WEB_E2E = -DVORLA_WEB_SITE=$(abspath $(BUILD))/web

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
