#!/usr/bin/env bash
# The PDF printer harness's files read as a viewer reads them: what the
# harness checks in process is the file's frame; qpdf and pdftotext read
# each file it published. The replay that publishes them is the corpus's
# own test, so the corpus is replayed once for both:
#
#   check_pdfs.sh replay REPLAY_PROGRAM CORPUS KEEP   replays, keeping every
#                                                     published file in KEEP
#   check_pdfs.sh read KEEP                           reads each kept file,
#                                                     then removes KEEP
set -euo pipefail
case "$1" in
  replay)
    replay="$2" corpus="$3" keep="$4"
    rm -rf "$keep"
    mkdir -p "$keep"
    PELDO_FUZZ_PDF_KEEP="$keep" exec "$replay" "$corpus"
    ;;
  read)
    keep="$2"
    ;;
  *)
    echo "check_pdfs: replay or read?" >&2
    exit 2
    ;;
esac
for tool in qpdf pdftotext; do
  command -v "$tool" >/dev/null || { echo "check_pdfs: $tool is missing"; exit 77; }
done
[ -d "$keep" ] || { echo "check_pdfs: no files kept in $keep (the replay did not run)"; exit 1; }
trap 'rm -rf "$keep"' EXIT
count=0
bad=0
for f in "$keep"/*.pdf; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  if ! out="$(qpdf --check "$f" 2>&1)"; then
    echo "check_pdfs: qpdf rejects $(basename "$f"):"
    echo "$out" | tail -5
    bad=1
  fi
  # pdftotext reports what it could not read on stderr, and goes on.
  if ! err="$(pdftotext "$f" /dev/null 2>&1)" || [ -n "$err" ]; then
    echo "check_pdfs: pdftotext cannot read $(basename "$f"): $err"
    bad=1
  fi
done
[ "$count" -gt 0 ] || { echo "check_pdfs: the corpus published no PDF"; exit 1; }
echo "check_pdfs: $count PDFs read"
exit "$bad"
