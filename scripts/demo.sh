#!/usr/bin/env bash
# The main job: installs what is needed, builds, and starts the demonstration
# program "test". Where there is no display it runs the three sample jobs
# unattended instead, prints each whole job to a PDF file through the
# built-in PDF printer, and says where the files are.
#
#   bash scripts/demo.sh            (extra arguments go to the program)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "== build"
# A first build of the main job needs neither the tests nor the benchmarks
# (nor their packages); a build folder configured before keeps its settings.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELDO_BUILD_TESTS=OFF -DPELDO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build -j "$(nproc)" --target peldo_demo peldo_print

# A display is there when a window can really be opened on it.
display_ok() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    return 0
  fi
  if [ -n "${DISPLAY:-}" ]; then
    if command -v xdpyinfo >/dev/null; then
      xdpyinfo >/dev/null 2>&1
      return
    fi
    return 0
  fi
  return 1
}

if display_ok && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "== starting the demonstration program (build/demo/test)"
  exec build/demo/test "$@"
fi

OUT=build/demo-output
echo "== no display: running \"Test 2 Seiten\", \"Test Haus\" and \"Artikelliste\" unattended"
rm -f "$OUT"/test-2-seiten-*.pdf "$OUT"/test-haus-*.pdf "$OUT"/artikelliste-*.pdf
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
  build/demo/test --unattended "$OUT" "$@"
echo "== the printed jobs are in $(cd "$OUT" && pwd)"
