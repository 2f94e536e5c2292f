#!/usr/bin/env bash
# A report from the shell: peldo-print runs as a coprocess and answers each
# "?zre" at once, so the script knows when a page is full.
#
#   report.sh [FILE.pdf]
set -euo pipefail
coproc PRINT { "${PELDO_PRINT:-peldo-print}" --output "${1:-bericht.pdf}" -; }
out=${PRINT[1]} in=${PRINT[0]}

send() { printf '%s\n' "$1" >&"$out"; }
# The answer is "text<TAB>number"; the number lands in $answer.
ask() { send "?$1"; IFS=$'\t' read -r _ answer <&"$in"; }

header() { send "font;arial;f;14"; send "T;20;170;Bericht"; send "lf;2"; send "font;arial;;10"; }
footer() { send "bline;20;180;1"; send "lf"; ask seite; send "T;180;-30;Seite $answer"; }

send "titel;Bericht"
send "begin;1"
send "rand;10;10;10;10"
header
for i in $(seq 1 120); do
  ask zre
  if [ "$answer" -lt 3 ]; then footer; send "ff"; header; fi
  send "T;20;100;Zeile $i"
  send "lf"
done
footer
send "end"
exec {out}>&-
wait "$PRINT_PID"
