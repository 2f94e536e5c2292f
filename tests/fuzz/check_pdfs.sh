#!/usr/bin/env bash
# Replays the PDF printer harness over its kept corpus, keeping every file
# it publishes, and has qpdf and pdftotext read each: what the harness checks
# in process is the file's frame, these read it as a viewer does.
#
#   check_pdfs.sh REPLAY_PROGRAM CORPUS
set -euo pipefail
replay="$1"
corpus="$2"
for tool in qpdf pdftotext; do
  command -v "$tool" >/dev/null || { echo "check_pdfs: $tool is missing"; exit 77; }
done
keep="$(mktemp -d "${TMPDIR:-/tmp}/peldo-fuzz-pdfs-XXXXXX")"
trap 'rm -rf "$keep"' EXIT
PELDO_FUZZ_PDF_KEEP="$keep" "$replay" "$corpus"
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
