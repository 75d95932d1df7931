# The two commands of the README: `make run` and `make test`.
BUILD   := build
JOBS    := $(shell nproc 2>/dev/null || echo 2)
# make -C keeps the caller's folder in PWD; the panel starts there.
CALLER  := $(or $(PWD),$(CURDIR))

.PHONY: run test deps configure bench

deps:
	@sh scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target meridock
	@cd "$(CALLER)" && "$(CURDIR)/$(BUILD)/meridock"

test: configure
	@cmake --build $(BUILD) -j$(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
