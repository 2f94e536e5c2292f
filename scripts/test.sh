#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once plainly and once
# under AddressSanitizer and UndefinedBehaviorSanitizer; then the tests of the
# PDF writer, the engine and the printers, where the writer's worker thread
# runs, under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --test
JOBS=$(nproc)

echo "== plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELDO_BUILD_TESTS=ON -DPELDO_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$JOBS"
echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELDO_SANITIZE=ON -DPELDO_BUILD_TESTS=ON -DPELDO_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"

echo "== tests"
ctest --test-dir build --output-on-failure -j "$JOBS"
echo "== tests under the sanitizers"
ctest --test-dir build-asan --output-on-failure -j "$JOBS"

# Each test in a process of its own: a test that starts a program (QProcess)
# leaves the thread sanitizer's view of the process confused for the rest of it.
echo "== the PDF writer's worker under the thread sanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELDO_TSAN=ON -DPELDO_BUILD_TESTS=ON -DPELDO_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$JOBS" --target test_pdf test_engine test_printers
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L '^(pdf|engine|printers)$'

# Slow, so a stage of its own: builds the library twice more.
echo "== the Debian packages in a clean root, and a host that builds the tree with add_subdirectory"
# Exit status 77: skipped (it needs root).
bash tests/install/package_test.sh . "$JOBS" || [ $? -eq 77 ]
JOBS="$JOBS" bash tests/install/install_test.sh . build build/test-install subdirectory
