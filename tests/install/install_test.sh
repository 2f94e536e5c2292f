#!/usr/bin/env bash
# The installed library as its users meet it: installed from the built tree
# to a prefix of its own, then found through pkg-config, the CMake package
# and Python, its manual pages read and its symbols versioned. Nothing is
# installed into the machine itself: the Debian packages are tried in a root
# of their own (package_test.sh).
#
#   install_test.sh SOURCE_DIR BUILD_DIR PREFIX CHECK
set -euo pipefail
SRC=$(realpath -m "$1") BUILD=$(realpath -m "$2") PREFIX=$(realpath -m "$3") CHECK=$4
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() { echo "install_test: $CHECK: $*" >&2; exit 1; }

# Debian's interpreter, as a user of the installed tree has it, and where
# the installed tree keeps the Python package for it.
PY=/usr/bin/python3; [ -x "$PY" ] || PY=python3
python_dir() { "$PY" "$SRC/cmake/python_dir.py" "$1"; }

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
    site=$(python_dir "$PREFIX")
    for f in lib/libpeldo16.so.1 lib/libpeldo16.so include/peldo16.h bin/peldo-print \
             bin/peldo-demo lib/pkgconfig/peldo16.pc lib/cmake/Peldo16/Peldo16Config.cmake \
             share/man/man1/peldo-print.1.gz share/man/man1/peldo-demo.1.gz share/man/man3/peldo16.3.gz \
             "${site#"$PREFIX"/}/peldo16/__init__.py" "${site#"$PREFIX"/}/peldo16/py.typed"; do
      [ -e "$PREFIX/$f" ] || fail "$f is not installed"
    done
    # The package's version file is a file of its own, not a link back
    # into the source tree.
    [ -f "$site/peldo16/VERSION" ] && [ ! -L "$site/peldo16/VERSION" ] || fail "the installed VERSION is a link"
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
  version)
    # One version: the file VERSION, which the build, the Python package and
    # the manual pages read, and the Debian changelog's top entry.
    version=$(cat "$SRC/VERSION")
    "$BUILD/tools/peldo-print" --version | grep -qF "$version" || fail "peldo-print is not version $version"
    debian=$(dpkg-parsechangelog -l "$SRC/debian/changelog" -S Version)
    [ "${debian%%-*}" = "$version" ] || fail "debian/changelog says $debian, VERSION $version"
    ;;
  subdirectory)
    # The library built inside a host's project: only what the host links
    # is built, and none of our tests and benchmarks is even configured.
    # From a git checkout, the host takes in a copy of the tree and builds in
    # a folder of that copy, as the plain build does in the tree: a compiler
    # cache the caller set up (scripts/test.sh) then finds the library's
    # sources at the paths, relative to the build folder, that it has the
    # plain build's objects for.
    lib=$SRC host=$WORK/build
    if git -C "$SRC" rev-parse --git-dir >/dev/null 2>&1; then
      lib=$WORK/peldo16 host=$WORK/peldo16/build
      mkdir "$lib"
      (cd "$SRC" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) | tar -xf - -C "$lib"
    fi
    cmake -S "$lib/tests/install/subdirectory" -B "$host" -G Ninja -DPELDO16_SOURCE="$lib" \
      >"$WORK/configure.log" 2>&1 || fail "add_subdirectory failed: $(tail -20 "$WORK/configure.log")"
    ! cmake --build "$host" --target help | grep -Eq "^[a-z_]*(test_|bench)" \
      || fail "the host's project got our tests or benchmarks"
    CCACHE_BASEDIR="$lib" cmake --build "$host" --target rechnung -j "${JOBS:-2}" >"$WORK/build.log" 2>&1 \
      || fail "the host does not build: $(tail -20 "$WORK/build.log")"
    run_host env -u LD_LIBRARY_PATH "$host/rechnung" >/dev/null || fail "the host failed"
    expect_pdf "$WORK/out-1.pdf" Rechnung
    ;;
  python)
    site=$(python_dir "$PREFIX")
    found=$(cd "$WORK" && env -u PELDO16_LIBRARY -u LD_LIBRARY_PATH PYTHONPATH="$site" \
      PYTHONDONTWRITEBYTECODE=1 "$PY" -c "import peldo16; print(peldo16.library_path)") || fail "import peldo16 failed"
    [ "$found" = "$PREFIX/lib/libpeldo16.so.1" ] || fail "peldo16 loaded '$found', not the installed library"
    (cd "$WORK" && run_host env -u LD_LIBRARY_PATH PYTHONPATH="$site" \
      PYTHONDONTWRITEBYTECODE=1 PELDO16_PDF_OUTPUT="$WORK/out-%n.pdf" "$PY" "$SRC/docs/examples/rechnung.py" >/dev/null) \
      || fail "the Python example failed"
    expect_pdf "$WORK/out-1.pdf" Rechnung
    ;;
  python-layout)
    # The system's prefixes: the package lands where Debian's Python looks
    # without PYTHONPATH. Installed into a folder standing for /, so nothing
    # reaches the machine.
    for prefix in /usr/local /usr; do
      DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix "$prefix" --component python >/dev/null \
        || fail "cmake --install --prefix $prefix failed"
      found=$(cd "$WORK/root" && find . -path "*/peldo16/__init__.py")
      [ "$(wc -l <<<"$found")" -eq 1 ] && [ -n "$found" ] || fail "--prefix $prefix installed: '$found'"
      dir=${found#.}; dir=${dir%/peldo16/__init__.py}
      # sys.path of Debian's Python for the same interpreter, without the
      # user's own or the environment's folders.
      env -u PYTHONPATH "$PY" -I -c "import sys; sys.exit(0 if '$dir' in sys.path else 1)" \
        || fail "--prefix $prefix put the package in '$dir', which $PY does not search"
      rm -rf "$WORK/root"
    done
    ;;
  pip)
    # pip install ./python in a plain virtual environment, offline: the
    # build backend needs nothing from a package index, and the source tree
    # keeps no build folders.
    "$PY" -m venv "$WORK/venv" || fail "cannot make a virtual environment"
    before=$(cd "$SRC/python" && find . -not -path "*/__pycache__*" | sort)
    "$WORK/venv/bin/pip" install -q --no-index "$SRC/python" >"$WORK/pip.log" 2>&1 \
      || fail "pip install ./python failed: $(cat "$WORK/pip.log")"
    after=$(cd "$SRC/python" && find . -not -path "*/__pycache__*" | sort)
    [ "$before" = "$after" ] || fail "pip left files in the source tree: $(diff <(echo "$before") <(echo "$after"))"
    meta=$("$WORK/venv/bin/python" -c "
import importlib.metadata as m, json
d = m.metadata('peldo16')
print(json.dumps([d['Version'], d['License'], d['Author-email'], d.get_all('Project-URL')]))")
    version=$(cat "$SRC/VERSION")
    grep -q "^\[\"$version\", \"Unstated" <<<"$meta" && grep -q "PELDO16 developers" <<<"$meta" \
      && grep -q "Homepage, " <<<"$meta" || fail "incomplete metadata: $meta"
    (cd "$WORK" && PELDO16_LIBRARY="$PREFIX/lib/libpeldo16.so.1" PYTHONDONTWRITEBYTECODE=1 \
      "$WORK/venv/bin/python" -c "import peldo16, pathlib
assert peldo16.lib._PRNCOM.argtypes and peldo16.__version__ == '$version'
assert (pathlib.Path(peldo16.__file__).parent / 'py.typed').is_file()") \
      || fail "the pip-installed package does not load"
    ;;
  man)
    for page in man1/peldo-print.1.gz man1/peldo-demo.1.gz man3/peldo16.3.gz; do
      out=$(MANWIDTH=80 man -l "$PREFIX/share/man/$page" 2>&1) || fail "man -l $page: $out"
      grep -q "^NAME" <<<"$out" && grep -q "^DESCRIPTION" <<<"$out" || fail "$page shows no NAME and DESCRIPTION"
      # The footer names the project's one version.
      grep -q "PELDO16 $(cat "$SRC/VERSION")" <<<"$out" || fail "$page does not name version $(cat "$SRC/VERSION")"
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
  *)
    fail "unknown check"
    ;;
esac
