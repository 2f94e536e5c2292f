#!/usr/bin/env bash
# The leak checker still sees the library's leaks: the leak canary leaks on
# purpose through fontconfig, FreeType and glib, and each of its leaks must be
# reported with its stack, while the known leaks of those libraries (their
# caches for the life of the process, matched by lsan.supp) must not be.
set -u
canary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PRINTER=PDF PELDO16_PDF_OUTPUT="$work/out-%n.pdf" "$canary" >"$work/out" 2>"$work/report"
status=$?
fail() {
  echo "leak_check: $1" >&2
  cat "$work/out" "$work/report" >&2
  exit 1
}
[ "$status" -ne 0 ] || fail "the canary's leaks were not reported (exit status 0)"
grep -q "^leak_canary:" "$work/report" && fail "the canary did not run its job"
for leak in LeakAFontMatch LeakAFreeTypeLibrary LeakAGlibSource; do
  grep -q " in [^ ]*$leak" "$work/report" || fail "the leak of $leak was not reported"
done
# Every leak reported is one of the canary's: its stack names this file.
others=$(awk '/^(Direct|Indirect) leak of/ { block = $0; next }
              block != "" && /^$/ { if (block !~ /leak_canary\.cpp/) print block; block = ""; next }
              block != "" { block = block "\n" $0 }
              END { if (block != "" && block !~ /leak_canary\.cpp/) print block }' "$work/report")
[ -z "$others" ] || fail "leaks reported that are not the canary's:
$others"
echo "leak_check: the canary's leaks were reported, and nothing else"
