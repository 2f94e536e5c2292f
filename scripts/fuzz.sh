#!/usr/bin/env bash
# Fuzzes the harnesses of tests/fuzz with libFuzzer, each for a given time,
# in a clang build of its own (build-fuzz). Not part of the test command,
# which only replays the kept corpora.
#
#   bash scripts/fuzz.sh [-j N] [-k] [-m] SECONDS [HARNESS ...]
#
# -j N runs N harnesses at once (default 1), each in one process. Without
# harness names every harness runs. Each harness keeps its corpus between
# runs in build-fuzz/fuzz-runs/<harness>/corpus, grown from the seeds in
# tests/data/fuzz/<harness> (which are only read), with the dictionary
# <harness>.dict and the extra flags <harness>.flags beside them where there
# are any. An input that crashes, hangs or exhausts memory goes to
# build-fuzz/fuzz-runs/<harness>/artifacts and ends that harness's run,
# unless -k keeps it going (libFuzzer's fork mode, one child at a time,
# which counts coverage in features only). For each harness the last line
# libFuzzer reported is shown: executions, coverage (cov: edges, ft:
# features), corpus, executions a second.
#
# -m then merges what the runs found into the kept corpora (libFuzzer's
# -merge=1): an input is added, named by its hash, only when it reaches code
# the kept corpus does not; the named seeds and regression cases stay. So
# that the test run's replay stays quick, only inputs of at most INPUT_KB
# kilobytes (16) are taken, and a harness's kept corpus may hold at most
# CAP_KB kilobytes (512): a merge past that is refused. SECONDS 0 with
# -m merges an earlier run's corpus without fuzzing again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELDO_FUZZ_BUILD:-$root/build-fuzz}"
all=(wmf picture ini list_file plausi charchg commands pdf)

usage() { sed -n '6s/^# \{0,1\}//p' "$0" >&2; exit 2; }
parallel=1
keep_going=0
merge=0
CAP_KB=512
INPUT_KB=16
while getopts "j:kmh" opt; do
  case "$opt" in
    j) parallel="$OPTARG" ;;
    k) keep_going=1 ;;
    m) merge=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
seconds="$1"
shift
case "$seconds" in ''|*[!0-9]*) echo "fuzz: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;; esac
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=("${all[@]}")
for h in "${harnesses[@]}"; do
  [ -f "$root/tests/fuzz/fuzz_$h.cpp" ] || { echo "fuzz: no harness '$h' (tests/fuzz/fuzz_$h.cpp)" >&2; exit 2; }
done

if ! command -v clang++-14 >/dev/null; then
  echo "fuzz: clang++-14 is missing; run: bash scripts/setup.sh --fuzz" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELDO_FUZZ=ON -DPELDO_BUILD_BENCH=OFF >/dev/null
fi
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$build" -j 4 --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANG=C.UTF-8
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The harnesses' scratch files, in memory where it can be; a harness that
# crashes leaves its folder, so the whole of it goes at the end.
scratch_base=/dev/shm
[ -d "$scratch_base" ] || scratch_base="$build"
export PELDO_FUZZ_SCRATCH="$(mktemp -d "$scratch_base/peldo-fuzz-run-XXXXXX")"
trap 'rm -rf "$PELDO_FUZZ_SCRATCH"' EXIT

run_one() {
  local h="$1" work="$build/fuzz-runs/$1"
  mkdir -p "$work/corpus" "$work/artifacts"
  local dict=()
  [ -f "$root/tests/data/fuzz/$h.dict" ] && dict=("-dict=$root/tests/data/fuzz/$h.dict")
  # Flags of a harness's own, one a line, # for comments.
  local flags=()
  if [ -f "$root/tests/data/fuzz/$h.flags" ]; then
    while IFS= read -r line; do
      case "$line" in ''|'#'*) ;; *) flags+=("$line") ;; esac
    done <"$root/tests/data/fuzz/$h.flags"
  fi
  local mode=()
  [ "$keep_going" -eq 1 ] && mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  (cd "$work" && "$build/tests/fuzz/fuzz_$h" "${mode[@]}" -print_final_stats=1 \
    -timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" \
    "${dict[@]}" "${flags[@]}" "$work/corpus" "$root/tests/data/fuzz/$h" >"$work/log" 2>&1) || true
  local last
  last="$(grep -E '^#[0-9]+' "$work/log" | tail -1)"
  echo "fuzz: $h: ${last:-no report, see $work/log}"
}

# Adds the inputs of a harness's run that reach new code to its kept corpus,
# unless that would take it past the cap.
merge_one() {
  local h="$1" work="$build/fuzz-runs/$1" kept="$root/tests/data/fuzz/$1"
  [ -d "$work/corpus" ] || { echo "fuzz: $h: no run to merge ($work/corpus)"; return 0; }
  local trial="$work/merge" candidates="$work/merge-candidates"
  rm -rf "$trial" "$candidates"
  cp -r "$kept" "$trial"
  mkdir "$candidates"
  find "$work/corpus" -type f -size -$((INPUT_KB * 1024 + 1))c -exec cp {} "$candidates/" \;
  local flags=()
  if [ -f "$root/tests/data/fuzz/$h.flags" ]; then
    while IFS= read -r line; do
      case "$line" in -max_len=*) flags+=("$line") ;; esac
    done <"$root/tests/data/fuzz/$h.flags"
  fi
  (cd "$work" && "$build/tests/fuzz/fuzz_$h" -merge=1 -timeout=10 -rss_limit_mb=2048 "${flags[@]}" \
    "$trial" "$candidates" >"$work/merge.log" 2>&1) || { echo "fuzz: $h: merge failed, see $work/merge.log"; return 1; }
  local before after size_kb
  before=$(find "$kept" -type f | wc -l)
  after=$(find "$trial" -type f | wc -l)
  size_kb=$(( ($(find "$trial" -type f -printf "%s\n" | paste -sd+ | bc) + 1023) / 1024 ))
  if [ "$size_kb" -gt "$CAP_KB" ]; then
    echo "fuzz: $h: not merged: the corpus would hold ${size_kb} KB, more than ${CAP_KB} KB"
    return 1
  fi
  for f in "$trial"/*; do
    [ -e "$kept/$(basename "$f")" ] || cp "$f" "$kept/"
  done
  rm -rf "$trial" "$candidates"
  echo "fuzz: $h: kept corpus $before -> $after inputs, ${size_kb} KB"
}

running=0
for h in "${harnesses[@]}"; do
  [ "$seconds" -eq 0 ] && break
  run_one "$h" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

if [ "$merge" -eq 1 ]; then
  for h in "${harnesses[@]}"; do merge_one "$h" || true; done
fi

found=0
for h in "${harnesses[@]}"; do
  for f in "$build/fuzz-runs/$h/artifacts/"*; do
    [ -e "$f" ] || continue
    echo "fuzz: $h: finding $f"
    found=1
  done
done
exit "$found"
