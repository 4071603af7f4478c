# make        build build/vorla-apply
# make run    build, then start it in this terminal
# make test   build, then every test (installs what is missing first)

BUILD ?= build
TEST_BUILD ?= build/asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test deps bench clean format

all:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target vorla-apply

run: all
	@./$(BUILD)/vorla-apply

deps:
	@sh tools/install-deps.sh

test: deps all
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORLA_TESTS=ON -DVORLA_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j$(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS)

bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLA_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b || exit 1; done

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
