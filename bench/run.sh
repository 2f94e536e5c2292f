#!/usr/bin/env bash
# Benchmarks of the article list: N = 1,001 and N = 100,000 article lines,
# (a) recorded and printed to PDF, (b) recorded and shown in the preview,
# moved to the last page and back, and zoomed once. Each scenario runs in a
# process of its own (its peak memory is its own); times are the median of
# the runs.
#
#   bash bench/run.sh [BUILD_DIR] [RUNS]     (defaults: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-3}
BENCH=$BUILD/bench/peldo-bench
if [ ! -x "$BENCH" ]; then
  echo "run.sh: $BENCH is missing; build first: cmake -S . -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build $BUILD" >&2
  exit 2
fi
OUT=$(mktemp -d "${TMPDIR:-/tmp}/peldo-bench.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }

printf '%-8s %-8s %6s %10s %10s %10s %10s %10s %12s\n' lines mode pages "job ms" "print ms" "last ms" "first ms" "zoom ms" "peak MiB"
for lines in 1001 100000; do
  runs=$RUNS
  for mode in pdf preview; do
    : > "$OUT/results"
    for ((r = 1; r <= runs; r++)); do
      rm -f "$OUT"/*.pdf
      "$BENCH" --lines "$lines" --mode "$mode" --output "$OUT" 2>/dev/null >> "$OUT/results"
    done
    pages=$(sed -n 's/.*status="Seite: [0-9]* von \([0-9]*\)".*/\1/p' "$OUT/results" | head -1)
    if [ "$mode" = pdf ] && command -v pdfinfo >/dev/null && ls "$OUT"/*.pdf >/dev/null 2>&1; then
      pages=$(pdfinfo "$(ls "$OUT"/*.pdf | head -1)" | awk '/^Pages:/ { print $2 }')
    fi
    med() { field "$1" < "$OUT/results" | median; }
    rss=$(field peak_rss_kib < "$OUT/results" | median)
    printf '%-8s %-8s %6s %10s %10s %10s %10s %10s %12s\n' "$lines" "$mode" "${pages:--}" \
      "$(med job_ms)" "$( [ $mode = pdf ] && med print_ms || echo -)" \
      "$( [ $mode = preview ] && med last_ms || echo -)" "$( [ $mode = preview ] && med first_ms || echo -)" \
      "$( [ $mode = preview ] && med zoom_ms || echo -)" "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')"
  done
done
echo "wall time of a run = job + print (pdf) or job + last + first + zoom (preview), plus start-up"
