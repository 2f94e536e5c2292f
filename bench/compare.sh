#!/usr/bin/env bash
# The article list on this library and on other PDF libraries, side by side:
#   bash bench/compare.sh [N ...] [--reps K] [--baseline OTHER_BUILD] [--systems LIST]
# Prints Markdown tables; bench/compare.py --help tells every option.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/compare.py" "$@"
