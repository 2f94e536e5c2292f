#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once plainly and once
# under AddressSanitizer and UndefinedBehaviorSanitizer; then the tests of the
# PDF writer, the engine and the printers, where the writer's worker thread
# runs, under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --test
JOBS=$(nproc)

# The package stage's clean Debian root is made first, beside the plain
# build: most of its making is waiting for the package mirror.
package_stage=$(mktemp -d)
trap 'wait; rm -rf "$package_stage"' EXIT
bash tests/install/package_test.sh --make-root . "$JOBS" "$package_stage" >/dev/null 2>&1 &
package_root_pid=$!

# The plain build compiles through ccache, whose cache is kept in its folder
# (nothing in the user's home; 'rm -rf build' removes it). Paths below the
# tree being built are hashed relative to the build folder, and the build
# folder itself is left out: so the same sources compiled with the same
# flags in another tree (the Debian package's copy of this one, the host that
# takes it in with add_subdirectory) reuse the plain build's objects instead
# of compiling them again. The sanitizer builds have nothing to share and
# compile without it: each miss costs a run of the preprocessor more. The
# windows' files are compiled with a precompiled header, which the cache
# takes as an input of theirs (its contents hashed) once it is told that no
# file uses __DATE__ or __TIME__ and that the header's macros are its own.
export CCACHE_DIR="$PWD/build/ccache" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=1G \
  CCACHE_SLOPPINESS=pch_defines,time_macros
CACHED=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The plain build is compiled as the Debian package is (debian/rules'
# hardening options, dpkg-buildflags' -g -O2 and hardening flags, no build
# type of CMake's own): the tests check the code that is shipped, and the
# package's build finds every object of the library and its programs in the
# cache.
maint_options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS *= *//p' debian/rules)
debflags() { DEB_BUILD_MAINT_OPTIONS="$maint_options" dpkg-buildflags --get "$1"; }
# CMake does not read CPPFLAGS: debhelper appends them to the compile flags.
PKG_CFLAGS="$(debflags CFLAGS) $(debflags CPPFLAGS)"
PKG_CXXFLAGS="$(debflags CXXFLAGS) $(debflags CPPFLAGS)"
PKG_LDFLAGS=$(debflags LDFLAGS)
PACKAGE_FLAGS=(-DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$PKG_CFLAGS" -DCMAKE_CXX_FLAGS="$PKG_CXXFLAGS"
  -DCMAKE_EXE_LINKER_FLAGS="$PKG_LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$PKG_LDFLAGS"
  -DCMAKE_MODULE_LINKER_FLAGS="$PKG_LDFLAGS")

echo "== plain build"
cmake -S . -B build -G Ninja "${PACKAGE_FLAGS[@]}" "${CACHED[@]}" -DPELDO_BUILD_TESTS=ON -DPELDO_BUILD_BENCH=ON >/dev/null
# debhelper runs ninja with LC_ALL=C.UTF-8, and ccache keys on the locale.
LC_ALL=C.UTF-8 cmake --build build -j "$JOBS"
# The Debian packages and a host that takes the tree in with add_subdirectory
# both build the library again, from the plain build's cache. Debhelper's
# steps, lintian and apt in the clean root are mostly one process at a
# time, so this stage runs beside the sanitizer build, which takes up the
# other core; no suite runs meanwhile. Its output is shown when it is done.
package_stage() {
  local start=$SECONDS
  # CMake takes the compiler launcher from the environment.
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  # Exit status 77: skipped (it needs root).
  PELDO16_PACKAGE_ROOT="$package_stage" bash tests/install/package_test.sh . "$JOBS" || [ $? -eq 77 ]
  # The host's project is configured with the same flags, from the
  # environment, as a host's package build would be.
  CMAKE_BUILD_TYPE=None CFLAGS="$PKG_CFLAGS" CXXFLAGS="$PKG_CXXFLAGS" LDFLAGS="$PKG_LDFLAGS" LC_ALL=C.UTF-8 \
    JOBS="$JOBS" bash tests/install/install_test.sh . build build/test-install subdirectory
  echo "test: the package stage took $((SECONDS - start)) s beside the sanitizer build"
}
# The root's status is the package test's to report (or to skip without root).
wait "$package_root_pid" || true
package_stage >"$package_stage/stage.log" 2>&1 &
package_stage_pid=$!

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELDO_SANITIZE=ON -DPELDO_BUILD_TESTS=ON -DPELDO_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"

# Each suite runs with TMPDIR a fresh private folder (0700, as mktemp -d and
# pam_tmpdir make it), the CUPS tests among them: a test that needs a folder
# another user can reach (the private print server's lp) must make one, and
# every test must clean up after itself, so the folder is empty at the end.
# Twice as many tests as cores run at a time: many tests wait part of their
# time (for a print server, an X server, a child program, a time limit) and
# each is a process of its own, so with one test a core the cores stand idle
# between and within tests. The print server shared by eight hosts takes
# two slots (tests/CMakeLists.txt).
TEST_JOBS=$((2 * JOBS))
run_suite() {
  local tmp left
  tmp=$(mktemp -d)
  TMPDIR="$tmp" ctest --test-dir "$1" --output-on-failure -j "$TEST_JOBS"
  left=$(find "$tmp" -mindepth 1 -maxdepth 3 | head -20)
  if [ -n "$left" ]; then
    echo "test: the tests in $1 left files in TMPDIR:" >&2
    echo "$left" >&2
    exit 1
  fi
  rmdir "$tmp"
}

echo "== the Debian packages in a clean root, and a host that builds the tree with add_subdirectory"
package_status=0
wait "$package_stage_pid" || package_status=$?
cat "$package_stage/stage.log"
[ "$package_status" -eq 0 ] || { echo "test: the package stage failed" >&2; exit 1; }

echo "== tests"
run_suite build
echo "== tests under the sanitizers"
run_suite build-asan

# Each test in a process of its own: a test that starts a program (QProcess)
# leaves the thread sanitizer's view of the process confused for the rest of it.
# QProcess starts a program with a clone that shares the parent's memory
# (vfork); the sanitizer does not see that child, whose calls change the
# state it keeps for the parent's thread, and it then misses that thread's
# locks and reports races that are none. So a test here runs its tools only
# once the worker is done.
echo "== the PDF writer's worker under the thread sanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELDO_TSAN=ON -DPELDO_BUILD_TESTS=ON -DPELDO_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$JOBS" --target test_pdf test_engine test_printers
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$TEST_JOBS" -L '^(pdf|engine|printers)$'
