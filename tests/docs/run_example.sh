#!/usr/bin/env bash
# Runs one example of docs/ as its page tells a reader to, without a
# display and with the PDF printer, and checks what it printed.
#
#   run_example.sh SOURCE_DIR BUILD_DIR EXAMPLE
set -euo pipefail
SRC=$1 BUILD=$2 EXAMPLE=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "run_example: $EXAMPLE: $*" >&2; exit 1; }

export PRINTER=PDF PELDO16_PDF_OUTPUT="$WORK/bericht.pdf" TMPDIR="$WORK" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY LPDEST
py=/usr/bin/python3; [ -x "$py" ] || py=python3

case "$EXAMPLE" in
  report.c)
    cc -o "$WORK/report" "$SRC/docs/examples/report.c" -I "$SRC/library/include" \
      -L "$BUILD/library" -lpeldo16 -Wl,-rpath,"$BUILD/library" || fail "does not build"
    (cd "$WORK" && ./report) || fail "failed"
    ;;
  report.py)
    (cd "$WORK" && PYTHONPATH="$SRC/python" PELDO16_LIBRARY="$BUILD/library/libpeldo16.so.1" \
      PYTHONDONTWRITEBYTECODE=1 "$py" "$SRC/docs/examples/report.py") || fail "failed"
    ;;
  report.sh)
    (cd "$WORK" && PELDO_PRINT="$BUILD/tools/peldo-print" bash "$SRC/docs/examples/report.sh" \
      "$WORK/bericht.pdf" 2>/dev/null) || fail "failed"
    ;;
  hello.c)
    cc -o "$WORK/hello" "$SRC/docs/examples/hello.c" -I "$SRC/library/include" \
      -L "$BUILD/library" -lpeldo16 -Wl,-rpath,"$BUILD/library" || fail "does not build"
    unset PELDO16_PDF_OUTPUT
    (cd "$WORK" && ./hello) || fail "failed"
    pdftotext "$WORK/peldo16-1.pdf" - | grep -q Rechnung || fail "no Rechnung in peldo16-1.pdf"
    exit 0
    ;;
  peldo-print.sh)
    mkdir "$WORK/bin" && ln -s "$BUILD/tools/peldo-print" "$WORK/bin/peldo-print"
    (cd "$WORK" && PATH="$WORK/bin:$PATH" bash -e "$SRC/docs/examples/peldo-print.sh" >"$WORK/out" 2>&1) \
      || fail "failed: $(cat "$WORK/out")"
    grep -q "^[0-9]*	[0-9]*$" "$WORK/out" || fail "no answer to ?zre"
    pdftotext "$WORK/rechnung.pdf" - | grep -q Rechnung || fail "no Rechnung in rechnung.pdf"
    pdftotext "$WORK/kopie.pdf" - | grep -q Kopie || fail "no Kopie in kopie.pdf"
    exit 0
    ;;
  *) fail "unknown example" ;;
esac

# 120 lines of ten point with a header and footer: three pages, each with
# its number in the footer, and the last line on the last.
pages=$(pdfinfo "$WORK/bericht.pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" = 3 ] || fail "printed $pages pages, not 3"
text=$(pdftotext -layout "$WORK/bericht.pdf" -)
for want in "Seite 1" "Seite 2" "Seite 3" "Zeile 1" "Zeile 120"; do
  grep -q "$want" <<<"$text" || fail "'$want' is not printed"
done
# No page holds a line below its footer.
last_page=$(pdftotext -f 3 -l 3 -layout "$WORK/bericht.pdf" -)
tail_line=$(grep -E "Zeile|Seite" <<<"$last_page" | tail -1)
grep -q "Seite 3" <<<"$tail_line" || fail "the footer is not the last text of the last page"
