#!/usr/bin/env bash
# This library alone, without the other PDF libraries: the article list
# printed directly, printed from the preview, recorded, and paged through.
#
#   bash bench/run.sh [BUILD_DIR] [REPS]     (defaults: build, 3)
set -euo pipefail
BUILD=${1:-build}
REPS=${2:-3}
exec /usr/bin/python3 "$(dirname "$0")/compare.py" 1001 100000 --build "$BUILD" --reps "$REPS" \
  --systems direct,preview-print,record,pages
