#!/usr/bin/env bash
# The header declares its answer buffers with their size: a C compiler
# takes a 256-byte buffer in silence and warns about a smaller one.
# Usage: answer_buffers.sh CC SOURCE_DIR
set -uo pipefail
cc=$1 src=$2
flags=(-std=c11 -O2 -Wall -Werror=stringop-overflow -c -o /dev/null -I "$src/library/include")
"$cc" "${flags[@]}" "$src/tests/hosts/answer_buffers.c" || { echo "a 256-byte buffer was refused"; exit 1; }
out=$("$cc" "${flags[@]}" -DSMALL_BUFFERS "$src/tests/hosts/answer_buffers.c" 2>&1) &&
  { echo "16-byte buffers passed without a warning"; exit 1; }
for call in _GETPRNS _READSTRINI; do
  grep -q "$call.*region of size 16" <<<"$out" || { echo "no warning for $call:"; echo "$out"; exit 1; }
done
echo "ok"
