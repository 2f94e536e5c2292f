#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the fonts need.
# Idempotent: prints what it installs and skips what is there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6printsupport6 libgl-dev
  libgtest-dev libbenchmark-dev
  # "Arial", "Times New Roman" and "Courier New" resolve to these
  # metric-compatible faces through fontconfig.
  fonts-liberation2 fontconfig
  # Checking output: PDF text and pages, screenshots, a local CUPS server.
  poppler-utils xvfb xauth x11-utils imagemagick xdotool
  cups cups-client cups-bsd printer-driver-cups-pdf
  time hyperfine
  # Hosts of the library in other languages (ctypes) in the tests.
  python3
)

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
$SUDO apt-get update -qq
pinned=("${missing[@]}")
for i in "${!pinned[@]}"; do
  [ "${pinned[$i]}" = "${FONT_PIN%%=*}" ] && pinned[$i]="$FONT_PIN"
done
if ! $SUDO apt-get install -y -qq --no-install-recommends "${pinned[@]}" </dev/null; then
  # The pinned version may have left the archive: take what it offers.
  echo "setup: $FONT_PIN is not to be had; installing the current version" >&2
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
echo "setup: done"
