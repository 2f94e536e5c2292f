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

printf '%-7s %-8s %6s %10s %10s %10s %9s %9s %9s %9s\n' lines mode pages "wall ms" "job ms" "print ms" "last ms" "first ms" "zoom ms" "peak MiB"
for lines in 1001 100000; do
  runs=$RUNS
  for mode in pdf preview; do
    : > "$OUT/results"
    for ((r = 1; r <= runs; r++)); do
      rm -f "$OUT"/*.pdf
      if ! line=$("$BENCH" --lines "$lines" --mode "$mode" --output "$OUT" 2>"$OUT/stderr"); then
        echo "run.sh: peldo-bench --lines $lines --mode $mode failed:" >&2
        cat "$OUT/stderr" >&2
        exit 1
      fi
      # The pages of the printed file, where pdfinfo is there to count them.
      if [ "$mode" = pdf ] && command -v pdfinfo >/dev/null; then
        line="$line pdf_pages=$(pdfinfo "$OUT/bench-$lines-1.pdf" | awk '/^Pages:/ { print $2 }')"
      fi
      echo "$line" >> "$OUT/results"
    done
    pages=$(sed -n 's/.*status="Seite: [0-9]* von \([0-9]*\)".*/\1/p' "$OUT/results" | head -1)
    if [ "$mode" = pdf ] && grep -q pdf_pages= "$OUT/results"; then
      pages=$(field pdf_pages < "$OUT/results" | sort -u | paste -sd/)
    fi
    med() { field "$1" < "$OUT/results" | median; }
    rss=$(field peak_rss_kib < "$OUT/results" | median)
    only() { if [ "$mode" = "$1" ]; then med "$2"; else echo -; fi; }
    printf '%-7s %-8s %6s %10s %10s %10s %9s %9s %9s %9s\n' "$lines" "$mode" "${pages:--}" \
      "$(med wall_ms)" "$(med job_ms)" "$(only pdf print_ms)" "$(only preview last_ms)" \
      "$(only preview first_ms)" "$(only preview zoom_ms)" "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')"
  done
done
echo "job: the article list recorded up to the return of \"end\" (page 1 in the preview);"
echo "print: the whole job printed to PDF from the preview; last/first: a page change;"
echo "zoom: the shown page redrawn at 50 %; wall: the whole process; peak: its peak resident memory"
