#!/usr/bin/env bash
# The Debian packages as an administrator meets them: built from a copy of
# the source tree with dpkg-buildpackage, checked by lintian, installed with
# apt into a minimal Debian 12 root of their own, used there by each
# package's own kind of user (a C host built with pkg-config, peldo-print,
# a Python host), and purged again without a trace. Nothing is installed
# into the machine running the test: the root lives in a scratch folder and
# its mounts in a namespace of their own, gone when the test ends.
#
#   package_test.sh SOURCE_DIR [JOBS]
#   package_test.sh --make-root SOURCE_DIR JOBS DIR
#
# The root is made and given its compiler while the packages are built and
# checked: most of that is waiting for the mirror. A caller with other work
# to do first (scripts/test.sh: the builds and the suites) makes it earlier
# with --make-root into an empty DIR of its own, and names DIR in
# PELDO16_PACKAGE_ROOT for the run; DIR/ready says the root is made,
# DIR/root.log why not.
#
# Needs root (for chroot and the mounts), mmdebstrap, the build's packages
# and the package mirror. The root's tarball and the packages apt fetches
# are kept in PELDO16_PACKAGE_CACHE (default ~/.cache/peldo16-package-test)
# for the next run; PELDO16_MIRROR names another mirror.
set -euo pipefail

fail() { echo "package_test: $*" >&2; exit 1; }

case "${1:-}" in
  --prepare-root) shift; MODE=prepare ;;
  --in-namespace) shift; MODE=inside ;;
  --make-root) shift; MODE=make-root ;;
  *) MODE=outside ;;
esac

SRC=$(cd "$1" && pwd)
JOBS=${2:-$(nproc)}
CACHE=${PELDO16_PACKAGE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/peldo16-package-test}
MIRROR=${PELDO16_MIRROR:-http://deb.debian.org/debian}
SECURITY=${PELDO16_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
PACKAGES=(libpeldo16-1 libpeldo16-dev peldo16-tools python3-peldo16)

# ---- inside the namespace: the root, its mounts and the packages' users ----------

in_root() {
  chroot "$ROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# Every file and link of the root outside the places that change by
# themselves (logs, caches, apt's and dpkg's own state).
snapshot() {
  (cd "$ROOT" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./run -o -path ./tmp \
      -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt -o -path ./var/lib/dpkg \
      -o -path ./debs -o -path ./root \) -prune -o -print | sort)
}

expect_liberation() {
  local pdf=$1 text=$2
  [ -s "$pdf" ] || fail "no PDF at $pdf"
  pdftotext "$pdf" - | grep -q "$text" || fail "'$text' is not in $pdf"
  # The faces are the build machine's: Arial is Liberation Sans.
  pdffonts "$pdf" | grep -q "LiberationSans" || fail "$pdf is not set in Liberation Sans: $(pdffonts "$pdf")"
}

# The root's mounts, in this namespace: gone with it.
mount_root() {
  ROOT=$WORK/root
  mount -t proc proc "$ROOT/proc"
  mount --rbind /dev "$ROOT/dev"
  mkdir -p "$CACHE/archives/partial" "$ROOT/debs"
  mount --bind "$CACHE/archives" "$ROOT/var/cache/apt/archives"
  mount --bind "$WORK/debs" "$ROOT/debs"
}

# Before the packages exist: the lists and what a user brings along, a
# compiler and pkg-config for the C host, Python for the Python host. They
# stay when the packages go.
prepare() {
  mount_root
  cp /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true
  in_root apt-get update -qq || fail "apt-get update failed in the root"
  in_root apt-get install -y -qq --no-install-recommends gcc libc6-dev pkg-config python3 >"$WORK/tools.log" 2>&1 \
    || fail "cannot install the compiler into the root: $(tail -20 "$WORK/tools.log")"
}

inside() {
  mount_root
  # apt drops its privileges to the user _apt, which cannot read the
  # debs folder's copies otherwise.
  chmod 755 "$WORK/debs" && chmod 644 "$WORK/debs"/*.deb
  snapshot >"$WORK/before"

  local debs=()
  for p in "${PACKAGES[@]}"; do debs+=("./debs/$(cd "$WORK/debs" && ls "${p}"_*.deb)"); done
  # apt, unlike apt-get, drops what it fetched: kept for the next run.
  in_root sh -c "cd / && apt install -y --no-install-recommends -o Binary::apt::APT::Keep-Downloaded-Packages=true ${debs[*]}" \
    >"$WORK/apt.log" 2>&1 || fail "apt install failed: $(tail -20 "$WORK/apt.log")"
  for p in "${PACKAGES[@]}"; do
    in_root dpkg-query -W -f='${Status}\n' "$p" | grep -q "install ok installed" || fail "$p is not installed"
  done

  # No display, the PDF printer as the default, files in /tmp of the root.
  local job=(env -u DISPLAY PRINTER=PDF PELDO16_PDF_OUTPUT=/tmp/out-%n.pdf)
  mkdir -p "$ROOT/tmp/host"
  cp "$SRC/docs/examples/rechnung.c" "$SRC/docs/examples/rechnung.py" "$SRC/tools/examples/rechnung.txt" \
    "$ROOT/tmp/host/"

  # libpeldo16-dev: a C host built with pkg-config.
  in_root sh -c 'cc -o /tmp/host/rechnung /tmp/host/rechnung.c $(pkg-config --cflags --libs peldo16)' \
    || fail "the C host does not build with pkg-config"
  in_root "${job[@]}" PELDO16_PDF_OUTPUT=/tmp/c-%n.pdf /tmp/host/rechnung >/dev/null || fail "the C host failed"
  expect_liberation "$ROOT/tmp/c-1.pdf" Rechnung
  # The CMake package and the pkg-config file are where a multiarch system
  # keeps them.
  in_root sh -c 'ls /usr/lib/*-linux-gnu/cmake/Peldo16/Peldo16Config.cmake /usr/lib/*-linux-gnu/pkgconfig/peldo16.pc' \
    >/dev/null || fail "the CMake package or the pkg-config file is not in the multiarch folder"

  # peldo16-tools: peldo-print and its manual page.
  in_root "${job[@]}" peldo-print --output /tmp/tool.pdf /tmp/host/rechnung.txt >"$WORK/tool.log" 2>&1 \
    || fail "peldo-print failed: $(cat "$WORK/tool.log")"
  expect_liberation "$ROOT/tmp/tool.pdf" Rechnung
  in_root test -f /usr/share/man/man1/peldo-demo.1.gz || fail "peldo-demo has no manual page"

  # python3-peldo16: the example invoice, and the bytes of a job.
  in_root sh -c "cd /tmp && env -u DISPLAY PELDO16_PDF_OUTPUT=/tmp/py-%n.pdf python3 /tmp/host/rechnung.py" \
    >/dev/null || fail "the Python example failed"
  expect_liberation "$ROOT/tmp/py-1.pdf" Rechnung
  in_root env -u DISPLAY python3 -c '
import io, peldo16
with peldo16.Job(output=io.BytesIO()) as job:
    job.text(20, 100, "Bytes")
assert job.pdf_bytes().startswith(b"%PDF-")' || fail "import peldo16 failed"

  # The font choices the jobs kept in the user's own cache folder are the
  # user's, as fontconfig's are: no package removes files in a home.
  rm -rf "$ROOT/root/.cache/peldo16"
  # Purged with what came with them: nothing of theirs is left.
  in_root apt-get purge -y -qq --autoremove "${PACKAGES[@]}" >"$WORK/purge.log" 2>&1 \
    || fail "apt-get purge failed: $(tail -20 "$WORK/purge.log")"
  snapshot >"$WORK/after"
  local left
  left=$(comm -13 "$WORK/before" "$WORK/after")
  [ -z "$left" ] || fail "left after the purge: $left"
  left=$(cd "$ROOT" && find . -xdev -path ./debs -prune -o -path ./var/cache/apt/archives -prune \
    -o -path ./var/log -prune -o -iname "*peldo*" -print)
  [ -z "$left" ] || fail "left after the purge: $left"
  echo "package_test: installed, used and purged in a clean root: ${PACKAGES[*]}"
}

if [ "$MODE" = prepare ] || [ "$MODE" = inside ]; then
  WORK=$3
  if [ "$MODE" = prepare ]; then prepare; else inside; fi
  exit 0
fi

# ---- outside: make the root while the packages are built and checked, then go inside

[ "$(id -u)" -eq 0 ] || { echo "package_test: needs root (chroot and mounts); skipped"; exit 77; }
for tool in dpkg-buildpackage lintian mmdebstrap unshare pdftotext pdffonts; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/setup.sh --test)"
done

# The clean root: a minimal Debian 12 root with apt (made once and kept as a
# tarball), its package lists and the user's tools.
make_root() {
  local tarball=$CACHE/bookworm-apt.tar
  if [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    mmdebstrap --quiet --variant=apt bookworm "$CACHE/bookworm-apt.new.tar" \
      "deb $MIRROR bookworm main" "deb $MIRROR bookworm-updates main" "deb $SECURITY bookworm-security main" \
      >"$WORK/mmdebstrap.log" 2>&1 || fail "mmdebstrap failed: $(tail -20 "$WORK/mmdebstrap.log")"
    mv "$CACHE/bookworm-apt.new.tar" "$tarball"
  fi
  mkdir "$WORK/root"
  tar -xf "$tarball" -C "$WORK/root"
  unshare --mount --pid --fork --propagation private bash "$0" --prepare-root "$SRC" "$JOBS" "$WORK"
}

if [ "$MODE" = make-root ]; then
  WORK=$3
  mkdir -p "$CACHE" "$WORK/debs"
  make_root >"$WORK/root.log" 2>&1
  touch "$WORK/ready"
  exit 0
fi

WORK=$(mktemp -d)
root_pid=
# The root's making is waited for, not left running in a folder that goes.
trap '[ -z "$root_pid" ] || wait "$root_pid" 2>/dev/null; rm -rf "$WORK"' EXIT
mkdir -p "$CACHE" "$WORK/debs"

if [ -n "${PELDO16_PACKAGE_ROOT:-}" ]; then
  [ -f "$PELDO16_PACKAGE_ROOT/ready" ] \
    || fail "the clean root was not made: $(tail -20 "$PELDO16_PACKAGE_ROOT/root.log" 2>/dev/null)"
  mv "$PELDO16_PACKAGE_ROOT/root" "$WORK/root"
else
  # Made while the packages are built.
  make_root >"$WORK/root.log" 2>&1 &
  root_pid=$!
fi

if [ -n "${PELDO16_PACKAGE_DEBS:-}" ]; then
  # Packages built before, to try them again.
  cp "$PELDO16_PACKAGE_DEBS"/*.deb "$WORK/debs/"
else
  # A copy of the tree as git sees it (tracked files and new ones not
  # ignored): dpkg-buildpackage builds inside it and leaves its packages
  # beside it, and neither may touch the source tree.
  mkdir -p "$WORK/src/peldo16"
  if git -C "$SRC" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$SRC" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) | tar -xf - -C "$WORK/src/peldo16"
  else
    cp -a "$SRC/." "$WORK/src/peldo16"
  fi
  start=$SECONDS
  # A compiler cache the caller set up (scripts/test.sh) is given the copy's
  # paths relative to the copy, as it was given the tree's: the objects it
  # holds from the tree are those of the copy.
  (cd "$WORK/src/peldo16" && CCACHE_BASEDIR="$WORK/src/peldo16" \
    DEB_BUILD_OPTIONS="parallel=$JOBS nocheck noautodbgsym" dpkg-buildpackage -us -uc -b) \
    >"$WORK/build.log" 2>&1 || fail "dpkg-buildpackage failed: $(tail -40 "$WORK/build.log")"
  echo "package_test: the packages were built in $((SECONDS - start)) s"
  cp "$WORK"/src/*.deb "$WORK/debs/"
fi
rm -f "$WORK"/debs/*-dbgsym_*.deb
for p in "${PACKAGES[@]}"; do
  ls "$WORK/debs/${p}"_*.deb >/dev/null 2>&1 || fail "no package $p was built"
done

# Every tag lintian knows, the pedantic ones included, unless overridden
# with a reason in debian/*.lintian-overrides.
report=$(lintian --pedantic -I --fail-on error,warning,info,pedantic "$WORK"/debs/*.deb 2>&1) \
  || fail "lintian: $report"

if [ -n "$root_pid" ]; then
  start=$SECONDS
  wait "$root_pid" || { root_pid=; fail "the clean root was not made: $(tail -20 "$WORK/root.log")"; }
  root_pid=
  echo "package_test: the root was ready $((SECONDS - start)) s after the packages"
fi
start=$SECONDS
unshare --mount --pid --fork --propagation private bash "$0" --in-namespace "$SRC" "$JOBS" "$WORK"
echo "package_test: the root's part took $((SECONDS - start)) s"
