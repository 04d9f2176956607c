# make test: installs what is missing, configures, builds and runs every suite.
# make run:  builds both programs (the desktop one when Qt 6 is there) and
#            converts the built-in sample archive into build/out/.
# make view: shows build/out/sample.wrl (made by `make run`) in the web browser.
# Every step uses all processor threads; JOBS=N limits them to N.
# make install PREFIX=/usr/local: installs both programs, the desktop entry,
#            the icon, the manual pages and the X_ITE files of the web pages
#            (DESTDIR is honoured too).
# make screenshots: renews docs/screenshots/ (the README's pictures and, beside
#            each, the description of its dialog that a UI test compares).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run view install screenshots sanitize tsan clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The sample archive serves as the input and as the primary PACK file; the log
# of the run is printed at its end. brushlight-run-programs is the command
# line, the sample maker, the web pages' X_ITE files and, when Qt 6 is
# there, the desktop program.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target brushlight-run-programs
	$(BUILD)/brushlight-make-sample $(BUILD)/sample.pak
	mkdir -p $(BUILD)/out
	$(BUILD)/brushlight-cli --yes --overwrite --submodels --animation --effects --cross-level --sounds --static-sounds --primary-pack $(BUILD)/sample.pak \
		-o $(BUILD)/out/ $(BUILD)/sample.pak
	@echo "The world in the web browser: make view"
	@if [ -x $(BUILD)/brushlight ]; then echo "The desktop program on the sample: $(BUILD)/brushlight $(BUILD)/sample.pak"; \
	else echo "The desktop program was not built: it needs Qt 6 (scripts/install-deps installs it)"; fi

# Serves build/out on 127.0.0.1 and opens the sample's page (Ctrl-C stops);
# runs `make run` first when the world is not there yet.
view:
	@test -f $(BUILD)/out/sample.wrl || $(MAKE) --no-print-directory run
	$(BUILD)/brushlight-cli --view $(BUILD)/out/sample.wrl

# Renews the README's pictures of the desktop program from the UI test that takes them.
screenshots: build
	mkdir -p docs/screenshots
	BRUSHLIGHT_SCREENSHOT_DIR=$(CURDIR)/docs/screenshots QT_QPA_PLATFORM=offscreen $(BUILD)/tests/test_ui_ScreenshotTest
	BRUSHLIGHT_SCREENSHOT_DIR=$(CURDIR)/docs/screenshots BRUSHLIGHT_BUILD_DIR=$(CURDIR)/$(BUILD) \
		node tests/browser/run.mjs $(CURDIR)/tests/browser/view.test.mjs

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

build-sanitize/build.ninja: | deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRUSHLIGHT_SANITIZE=ON -DBRUSHLIGHT_UI=OFF

sanitize: build-sanitize/build.ninja
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)
	$(MAKE) tsan

# ThreadSanitizer on the code that runs conversions side by side: the batch
# runs, the command line's --all, the side threads, the threaded deflate, the
# lightmap pages' fill and encoding, and staged files let go on a thread.
build-tsan/build.ninja: | deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRUSHLIGHT_TSAN=ON -DBRUSHLIGHT_UI=OFF

tsan: build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS) --target test_base test_convert test_job test_light test_vrml brushlight-cli
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_base --gtest_filter='StagedFile*:RunningCount*'
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_convert --gtest_filter='Batch*:SideWorlds*'
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_job --gtest_filter='SideThreads*'
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_light --gtest_filter='LightTable*:PngImage*'
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_vrml --gtest_filter='GzipCompressor*:OutputStream*:FacesetPipeline*'

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-fuzz
