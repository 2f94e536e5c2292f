#!/usr/bin/env bash
# Installs the Debian packages a purpose needs. Idempotent: prints what it
# installs and skips what is there.
#
#   bash scripts/setup.sh           the build and the main job (scripts/demo.sh)
#   bash scripts/setup.sh --test    ... and what the test command needs
#   bash scripts/setup.sh --bench   ... and the programs the benchmarks compare
#   bash scripts/setup.sh --fuzz    ... and clang with libFuzzer (scripts/fuzz.sh)
#
# The options may be combined. A package belongs to the first group that
# needs it; add new ones to the group of the purpose that needs them.
set -euo pipefail

want_test=0
want_bench=0
want_fuzz=0
for arg in "$@"; do
  case "$arg" in
    --test) want_test=1 ;;
    --bench) want_bench=1 ;;
    --fuzz) want_fuzz=1 ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "setup: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

# ---- build: compile the library, the demonstration program and
# peldo-print, and run the main job.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # Jobs go to a print queue through the spooler's client library.
  libcups2-dev
  # Text metrics from the font files, and the PDF writer's font subsets and
  # compression.
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libdeflate-dev
  # Qt's event loop is glib's: a job lets events through on it directly.
  libglib2.0-dev
  # "Arial", "Times New Roman" and "Courier New" resolve to these
  # metric-compatible faces through fontconfig.
  fonts-liberation2 fontconfig
  # The manual pages are written in scdoc and turned into roff by the build.
  scdoc
  # PDF/A's output intent: the sRGB ICC profile.
  icc-profiles-free
)

# ---- test: what scripts/test.sh builds and checks beyond the build.
TEST_PACKAGES=(
  libgtest-dev
  # The test command's builds share their objects through a compiler cache.
  ccache
  # The benchmark programs are built with the tests, so that they keep
  # compiling.
  libbenchmark-dev
  # Checking output: PDF text and pages, PDF syntax, screenshots.
  poppler-utils qpdf xvfb xauth x11-utils imagemagick xdotool
  # The windows under a window manager, read through the accessibility bus
  # as a screen reader reads them, and Qt's own texts in German.
  openbox at-spi2-core python3-pyatspi dbus-daemon qt6-translations-l10n
  # Faces with CFF outlines, as many systems have them for Times and Courier;
  # the faces a missing character is taken from (the emoji of the tests).
  fonts-urw-base35 fonts-dejavu-core
  # The readers that must extract the same text from every PDF we write.
  ghostscript mupdf-tools python3-pypdf python3-pikepdf
  # A private CUPS server with a PDF queue.
  cups cups-client cups-bsd printer-driver-cups-pdf
  # The print server shared by many machines: the server and each host in
  # a network namespace of its own (ip netns, veth pairs, a bridge).
  iproute2
  # Hosts of the library in other languages (ctypes) in the tests, and the
  # Python package's tests and its pip install.
  python3 python3-pytest python3-pip python3-setuptools python3-venv mypy
  # The installed tree and the Debian package: manual pages read with
  # man -l, dependencies found by dpkg-shlibdeps, the package checked.
  man-db dpkg-dev file lintian
  # The Debian packages: built with debhelper, tried in a Debian 12 root
  # that mmdebstrap makes.
  debhelper dh-python mmdebstrap
)

# ---- bench: the programs the benchmarks measure and compare with.
BENCH_PACKAGES=(
  time hyperfine
  # The other PDF libraries bench/compare.sh runs next to this one (their
  # programs are built from source at run time).
  php-cli php-fpdf python3-reportlab libhpdf-dev libcairo2-dev libfreetype-dev
  libfontconfig-dev libqt6printsupport6
  # bench/profile.sh
  linux-perf
  # bench/memory.py: the heap's peak
  heaptrack
)

# ---- fuzz: the clang build of scripts/fuzz.sh, with libFuzzer and the
# sanitizers' runtimes.
FUZZ_PACKAGES=(
  clang-14 libclang-rt-14-dev
)

PACKAGES=("${BUILD_PACKAGES[@]}")
if [ "$want_test" -eq 1 ]; then PACKAGES+=("${TEST_PACKAGES[@]}"); fi
if [ "$want_bench" -eq 1 ]; then PACKAGES+=("${BENCH_PACKAGES[@]}"); fi
if [ "$want_fuzz" -eq 1 ]; then PACKAGES+=("${FUZZ_PACKAGES[@]}"); fi

# The text metrics that the engine's pixel tests expect are those of this
# version of the faces; another version may measure a pixel differently.
FONT_PIN="fonts-liberation2=2.1.5-1"
installed_font="$(dpkg-query -W -f='${Version}' "${FONT_PIN%%=*}" 2>/dev/null || true)"
if [ -n "$installed_font" ] && [ "$installed_font" != "${FONT_PIN#*=}" ]; then
  echo "setup: warning: ${FONT_PIN%%=*} is $installed_font, the tests expect ${FONT_PIN#*=}" >&2
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    continue
  fi
  missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then SUDO="sudo"; else
    echo "setup: run as root (or install sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
# Another program (an upgrade, another set-up) may hold the package system
# for a while: apt waits for its locks up to this many seconds, then says who
# holds them.
LOCK_WAIT=300
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout="$LOCK_WAIT" "$@" </dev/null; }

# The lists' lock of "update" is not covered by that wait: it is retried here.
waited=0
until update_errors="$(apt_get update -qq 2>&1)"; do
  if ! grep -q "Could not get lock" <<<"$update_errors" || [ "$waited" -ge "$LOCK_WAIT" ]; then
    echo "$update_errors" >&2
    echo "setup: apt-get update failed (see apt's message above); nothing was installed" >&2
    exit 1
  fi
  [ "$waited" -eq 0 ] && echo "setup: waiting for another program's package lock (up to ${LOCK_WAIT} s)" >&2
  sleep 5
  waited=$((waited + 5))
done

# The pinned version may have left the archive: then the current one is
# taken, and the warning says the pixel tests may measure differently.
if printf '%s\n' "${missing[@]}" | grep -qx "${FONT_PIN%%=*}"; then
  if apt-cache show "$FONT_PIN" >/dev/null 2>&1; then
    for i in "${!missing[@]}"; do
      [ "${missing[$i]}" = "${FONT_PIN%%=*}" ] && missing[$i]="$FONT_PIN"
    done
  else
    offered="$(apt-cache policy "${FONT_PIN%%=*}" | sed -n 's/^ *Candidate: //p')"
    echo "setup: warning: the archive has no ${FONT_PIN%%=*} ${FONT_PIN#*=} (it offers ${offered:-none}); installing that, the tests expect ${FONT_PIN#*=}" >&2
  fi
fi

if ! apt_get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "setup: apt-get install of ${missing[*]} failed (see apt's message above)" >&2
  exit 1
fi
echo "setup: done"
