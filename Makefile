# The commands of the README: `make run` and `make test`; and
# `make install` (PREFIX, DESTDIR, KEEP_SYMBOLS) and `make deb`.
BUILD   := build
JOBS    := $(shell nproc 2>/dev/null || echo 2)
# make -C keeps the caller's folder in PWD; the panel starts there.
CALLER  := $(or $(PWD),$(CURDIR))
# The build says what it builds; which folder make is in is no news.
MAKEFLAGS += --no-print-directory

.PHONY: run test deps configure bench install deb

deps:
	@sh scripts/deps.sh

# Warnings are errors in the tests (and so in CI); `make run` does not turn
# them on, so that a newer compiler's new warning does not keep a user from
# building the program. It leaves a tree that the tests configured as it is:
# a change of flags would rebuild everything under the running tests.
WERROR  :=
configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(WERROR),-DMERIDOCK_WERROR=$(WERROR)) >/dev/null

# Ctrl-C (status 130) is the panel's own way out, not a failure of the build;
# any other status (a renderer's after GO) is make's error with that status.
run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target meridock
	@cd "$(CALLER)" && "$(abspath $(BUILD))/meridock" || \
	  { status=$$?; [ $$status -eq 130 ] || exit $$status; }

# The program, its manual page and its bash completion under
# $(DESTDIR)$(PREFIX): bin/, share/man/man1/ and
# share/bash-completion/completions/. The program is stripped, as in the
# package; KEEP_SYMBOLS=1 keeps its symbols. A tree already configured is used
# as it is.
PREFIX  ?= /usr/local
DESTDIR ?=
KEEP_SYMBOLS ?=
install:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(MAKE) configure
	@cmake --build $(BUILD) -j$(JOBS) --target meridock manpage
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" \
	  $(if $(filter-out 0 no,$(KEEP_SYMBOLS)),,--strip)

# The Debian package, built as Debian builds packages (debian/), and moved with
# the files dpkg-buildpackage writes next to it from the parent folder into
# $(BUILD)/. The tree is cleaned after; the screen shows the packages, any
# warning and lintian's verdict, the log of the build goes to $(BUILD)/deb.log.
DEB_PACKAGES := build-essential debhelper dpkg-dev lintian cmake libncurses-dev
DEB_BUILD_OPTIONS ?= parallel=$(JOBS)
export DEB_BUILD_OPTIONS
deb:
	@sh scripts/deps.sh $(DEB_PACKAGES)
	@sh scripts/deb.sh $(BUILD)

# The tests run three times over: the plain build; everything again with the
# address and undefined-behaviour sanitizers; the fuzz targets (clang, libFuzzer)
# for a bounded time. A sanitizer report anywhere, even in a child process whose
# exit status a test expects to be non-zero, fails the run. A program a test
# runs as another user (nobody, where the tests run as root) may not reach the
# build folder: its reports go to a folder of /tmp that every user may write
# (MERIDOCK_SANITIZER_LOG_OTHERS, tests/support/other_user.h), read as well.
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
SAN_LOG     = $(CURDIR)/$(ASAN_BUILD)/sanitizer-reports
# The panel's own crash handler is under test, so the sanitizers leave the
# crash signals alone (a bad access is still caught by the checks themselves).
SAN_SIGNALS = handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0
SAN_ENV     = ASAN_OPTIONS=log_path=$(SAN_LOG)/asan:detect_leaks=1:strict_string_checks=1:$(SAN_SIGNALS) \
              UBSAN_OPTIONS=log_path=$(SAN_LOG)/ubsan:print_stacktrace=1:halt_on_error=1:$(SAN_SIGNALS)
# Limits the address space to a few megabytes, where the sanitizers' shadow
# memory cannot live, or the descriptors to three, where the sanitized program
# (linked against the shared runtime) cannot even load it.
SAN_SKIP    = RestoreUnderLowMemory|AHugePasteUnderAMemoryLimit|TooFewDescriptorsAreSaidToBeTheReason

test: WERROR := ON
test: configure
	@cmake --build $(BUILD) -j$(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	@echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDOCK_SANITIZE=ON \
	  -DMERIDOCK_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@rm -rf "$(SAN_LOG)" && mkdir -p "$(SAN_LOG)"
	@echo "(not under the sanitizers: $(SAN_SKIP))"
	@others=$$(mktemp -d /tmp/meridock-sanitizer-XXXXXX) && chmod 1777 "$$others" && \
	  cd $(ASAN_BUILD) && MERIDOCK_SANITIZER_LOG_OTHERS="$$others" $(SAN_ENV) \
	  ctest --output-on-failure -j$(JOBS) -E '$(SAN_SKIP)'; status=$$?; \
	  for log in "$(SAN_LOG)" "$$others"; do \
	    if [ -n "$$(ls -A "$$log")" ]; then \
	      echo "sanitizer reports:"; cat "$$log"/*; status=1; fi; done; \
	  rm -rf "$$others"; exit $$status
	@echo "== fuzz targets, a bounded run"
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDOCK_FUZZ=ON -DMERIDOCK_WERROR=ON \
	  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers
	@cd $(FUZZ_BUILD) && ctest --output-on-failure -j$(JOBS)

# The comparison with dialog and whiptail (strace counts the panel's folder
# reads); not part of `make test`. The program measured is the package's,
# linked against the shared C library and ncurses.
BENCH_BUILD := build-shared
bench: configure
	@sh scripts/deps.sh dialog whiptail strace
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDOCK_STATIC=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target meridock >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target ptymeter >/dev/null
	@$(BUILD)/ptymeter --meridock $(BENCH_BUILD)/meridock --runs 7 --out $(BUILD)/bench-results.md
