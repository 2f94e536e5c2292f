#!/usr/bin/env bash
# The installed library as its users meet it: installed from the built tree
# to a prefix of its own, then found through pkg-config, the CMake package
# and Python, its manual pages read, its symbols versioned, and the Debian
# package installed and removed again.
#
#   install_test.sh SOURCE_DIR BUILD_DIR PREFIX CHECK
set -euo pipefail
SRC=$1 BUILD=$2 PREFIX=$3 CHECK=$4
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() { echo "install_test: $CHECK: $*" >&2; exit 1; }

# A job of the example host must leave one PDF with its text.
expect_pdf() {
  local pdf=$1 text=$2
  [ -s "$pdf" ] || fail "no PDF at $pdf"
  pdftotext "$pdf" - | grep -q "$text" || fail "'$text' is not in $pdf"
}

# The world of a user's program: no display, the PDF printer as default,
# the library found through the loader's path.
run_host() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    LD_LIBRARY_PATH="$PREFIX/lib" PRINTER=PDF PELDO16_PDF_OUTPUT="$WORK/out-%n.pdf" \
    TMPDIR="$WORK" "$@"
}

case "$CHECK" in
  prefix)
    rm -rf "$PREFIX"
    cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
    for f in lib/libpeldo16.so.1 lib/libpeldo16.so include/peldo16.h bin/peldo-print \
             bin/peldo-demo lib/pkgconfig/peldo16.pc lib/cmake/Peldo16/Peldo16Config.cmake \
             share/man/man1/peldo-print.1.gz share/man/man3/peldo16.3.gz \
             lib/python3/dist-packages/peldo16/__init__.py; do
      [ -e "$PREFIX/$f" ] || fail "$f is not installed"
    done
    # The installed programs find the library beside them, without help.
    env -u LD_LIBRARY_PATH "$PREFIX/bin/peldo-print" --help >/dev/null || fail "peldo-print does not start"
    ;;
  pkg-config)
    flags=$(PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" pkg-config --cflags --libs peldo16)
    # shellcheck disable=SC2086
    cc -o "$WORK/rechnung" "$SRC/docs/examples/rechnung.c" $flags || fail "cannot build with: $flags"
    run_host "$WORK/rechnung" | grep -q "^lines left: [0-9]" || fail "no answer to zre"
    expect_pdf "$WORK/out-1.pdf" Rechnung
    ;;
  build-tree)
    # As the README builds a host against the build tree, with a run path.
    cc -o "$WORK/rechnung" "$SRC/docs/examples/rechnung.c" -I "$SRC/library/include" \
      -L "$BUILD/library" -lpeldo16 -Wl,-rpath,"$BUILD/library" || fail "cannot build against the build tree"
    run_host env -u LD_LIBRARY_PATH "$WORK/rechnung" >/dev/null || fail "the example failed"
    expect_pdf "$WORK/out-1.pdf" Rechnung
    ;;
  cmake-package)
    cmake -S "$SRC/docs/examples" -B "$WORK/build" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" >/dev/null \
      || fail "find_package(Peldo16) failed"
    cmake --build "$WORK/build" >/dev/null || fail "the example does not build"
    run_host "$WORK/build/rechnung" >/dev/null || fail "the example failed"
    expect_pdf "$WORK/out-1.pdf" Rechnung
    ;;
  python)
    # Debian's interpreter, as a user of the installed tree has it.
    py=/usr/bin/python3; [ -x "$py" ] || py=python3
    found=$(cd "$WORK" && env -u PELDO16_LIBRARY -u LD_LIBRARY_PATH PYTHONPATH="$PREFIX/lib/python3/dist-packages" \
      PYTHONDONTWRITEBYTECODE=1 "$py" -c "import peldo16; print(peldo16.library_path)") || fail "import peldo16 failed"
    [ "$found" = "$PREFIX/lib/libpeldo16.so.1" ] || fail "peldo16 loaded '$found', not the installed library"
    (cd "$WORK" && run_host env -u LD_LIBRARY_PATH PYTHONPATH="$PREFIX/lib/python3/dist-packages" \
      PYTHONDONTWRITEBYTECODE=1 PELDO16_PDF_OUTPUT="$WORK/out-%n.pdf" "$py" "$SRC/docs/examples/rechnung.py" >/dev/null) \
      || fail "the Python example failed"
    expect_pdf "$WORK/out-1.pdf" Rechnung
    ;;
  pip)
    # pip install ./python, offline, from a copy (a build leaves files behind).
    py=/usr/bin/python3; [ -x "$py" ] || py=python3
    cp -r "$SRC/python" "$WORK/python"
    "$py" -m pip install -q --no-build-isolation --no-index --target "$WORK/site" "$WORK/python" \
      >/dev/null 2>&1 || fail "pip install ./python failed"
    (cd "$WORK" && PYTHONPATH="$WORK/site" PELDO16_LIBRARY="$PREFIX/lib/libpeldo16.so.1" \
      PYTHONDONTWRITEBYTECODE=1 "$py" -c "import peldo16; assert peldo16.lib._PRNCOM.argtypes") \
      || fail "the pip-installed package does not load"
    ;;
  man)
    for page in man1/peldo-print.1.gz man3/peldo16.3.gz; do
      out=$(MANWIDTH=80 man -l "$PREFIX/share/man/$page" 2>&1) || fail "man -l $page: $out"
      grep -q "^NAME" <<<"$out" && grep -q "^DESCRIPTION" <<<"$out" || fail "$page shows no NAME and DESCRIPTION"
      # roff warnings mean the source was not turned into clean roff
      ! grep -qi "warning" <<<"$out" || fail "$page: $out"
    done
    ;;
  symbols)
    table=$(objdump -T "$PREFIX/lib/libpeldo16.so.1")
    for sym in WEP _KALDATEXEC _PLAUSI _TEXTLISTE _ABOUTBOX _READSTRINI _CHARCHG _PRNCOM \
               _GETPRNS _GETPRN _PRNTEXT _PRNDRAW _PRNGOXY _PRNSEP; do
      grep -Eq "PELDO16_1\.0 +$sym\$" <<<"$table" || fail "$sym is not in the version node PELDO16_1.0"
    done
    ;;
  deb)
    if [ "$(id -u)" -ne 0 ]; then
      echo "install_test: the Debian package is installed only as root; skipped"
      exit 77
    fi
    # One package test at a time on a machine: two runs would install and
    # remove the same package under each other.
    exec 9>/var/lock/peldo16-package-test.lock
    flock -w 240 9 || fail "another run of this test holds /var/lock/peldo16-package-test.lock"
    if dpkg-query -W -f='${Status}' peldo16 2>/dev/null | grep -q "install ok installed"; then
      echo "install_test: a peldo16 package is installed on this machine already; skipped"
      exit 77
    fi
    (cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" >/dev/null) || fail "cpack failed"
    deb=$(ls "$WORK"/peldo16_*.deb)
    if command -v lintian >/dev/null; then
      report=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian finds errors in $deb: $report"
    fi
    trap 'dpkg -r peldo16 >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
    dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
    /usr/bin/peldo-print --version >/dev/null || fail "the installed peldo-print does not run"
    readelf -d /usr/bin/peldo-print | grep -q PATH && fail "the packaged peldo-print carries a run path"
    pkg-config --exists peldo16 || fail "pkg-config does not find the packaged library"
    dpkg -r peldo16 >/dev/null || fail "dpkg -r failed"
    [ ! -e /usr/lib/libpeldo16.so.1 ] && [ ! -e /usr/bin/peldo-print ] || fail "files left after removal"
    ;;
  *)
    fail "unknown check"
    ;;
esac
