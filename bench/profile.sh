#!/usr/bin/env bash
# A call-graph profile of one benchmark scenario, sampled only while the
# scenario's timed part runs (the recording before a page change is left out):
#
#   bash bench/profile.sh MODE [N] [BUILD_DIR] [OUT.data]
#     MODE       direct | record | preview-print | pages
#     N          article lines (default 100000)
#     BUILD_DIR  the build whose library is profiled (default build)
#
# The benchmark program comes from BUILD_DIR; PELDO_BENCH_PROGRAM names
# another one (a build older than the program's --perf-ctl option).
#
# Writes OUT.data (default perf-MODE-N.data) and prints the functions with the
# most samples; "perf report -i OUT.data" opens the call graph. The machine
# has no hardware counters, so the sampling runs on the CPU clock.
set -euo pipefail
MODE=${1:?usage: profile.sh direct|record|preview-print|pages [N] [BUILD_DIR] [OUT.data]}
N=${2:-100000}
BUILD=$(cd "${3:-build}" && pwd)
DATA=${4:-perf-$MODE-$N.data}
PROGRAM=${PELDO_BENCH_PROGRAM:-$BUILD/bench/peldo-bench}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/peldo-profile.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
mkfifo "$SCRATCH/ctl" "$SCRATCH/ack"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 PRINTER=PDF
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$SCRATCH}
# DWARF unwinding: the library is built without frame pointers.
perf record -q -o "$DATA" -e cpu-clock -F 999 --call-graph dwarf -D -1 \
  --control "fifo:$SCRATCH/ctl,$SCRATCH/ack" -- \
  env LD_LIBRARY_PATH="$BUILD/library" "$PROGRAM" --lines "$N" --mode "$MODE" --rounds 10 \
  --output "$SCRATCH" --perf-ctl "$SCRATCH/ctl" --perf-ack "$SCRATCH/ack" \
  >"$SCRATCH/out" 2>"$SCRATCH/err" || true
if ! grep -q wall_ms= "$SCRATCH/out"; then
  echo "profile.sh: $PROGRAM failed:" >&2
  cat "$SCRATCH/err" >&2
  exit 1
fi
cat "$SCRATCH/out"
echo
perf report -i "$DATA" --no-children --stdio -g none --percent-limit 1.5 2>/dev/null | grep '%' | head -30
echo
echo "call graph: perf report -i $DATA --children"
