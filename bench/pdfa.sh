#!/usr/bin/env bash
# What PDF/A-3b costs: the direct print of the article list plain and as
# PDF/A-3b (PELDO16_PDFA=3b), interleaved, with the target line (at most
# 5 % more time):
#   bash bench/pdfa.sh [BUILD_DIR] [REPS] [N ...]   (defaults: build, 9, 1001 100000)
set -euo pipefail
BUILD=${1:-build}
REPS=${2:-9}
shift $(( $# < 2 ? $# : 2 ))
NS=("$@")
[ ${#NS[@]} -gt 0 ] || NS=(1001 100000)
exec /usr/bin/python3 "$(dirname "$0")/compare.py" "${NS[@]}" --build "$BUILD" --reps "$REPS" \
  --systems direct,direct-pdfa
