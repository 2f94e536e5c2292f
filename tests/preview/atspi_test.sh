#!/usr/bin/env bash
# The library's windows read through the accessibility bus, as a screen
# reader reads them: an X server, a session bus with at-spi, a host showing
# each window, and the checker's table. Exit 77 (skipped) when a tool is
# missing. Usage: atspi_test.sh LIBRARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != "--inside" ]; then
  for tool in Xvfb dbus-run-session xdotool; do
    command -v "$tool" >/dev/null || { echo "atspi: $tool is not installed"; exit 77; }
  done
  [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "atspi: at-spi2-core is not installed"; exit 77; }
  /usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "atspi: python3-pyatspi is not installed"; exit 77; }
  exec dbus-run-session -- bash "$0" --inside "$@"
fi
shift
lib=$1
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
exec 3>"$work/display"
# -noreset: a server that resets when its last client leaves drops one
# connecting at that moment.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & }
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
sleep 1
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
export TMPDIR="$work" XDG_RUNTIME_DIR="$work" HOME="$work" PRINTER=PDF PELDO16_PDF_OUTPUT="$work/out-%n.pdf"
printf 'Herr\nFrau\n' >"$work/anreden.txt"
failed=0
for entry in "preview:Seitenansicht" "calendar:Kalender" "about:Info" "list:Anreden"; do
  what=${entry%%:*} title=${entry#*:}
  # German settings: the calendar reads its start date as 24.12.1996.
  env LC_ALL=de_DE.UTF-8 /usr/bin/python3 "$here/atspi_host.py" "$lib" "$what" "$work/anreden.txt" >"$work/host-$what.log" 2>&1 &
  host=$!
  /usr/bin/python3 "$here/atspi_check.py" "$title" "$what" || failed=1
  # The window ends as a user ends it.
  for _ in 1 2 3; do
    w=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
    [ -z "$w" ] && break
    xdotool windowactivate --sync "$w" key Escape 2>/dev/null || xdotool key Escape
    sleep 0.5
  done
  kill "$host" 2>/dev/null
  wait "$host" 2>/dev/null
done
[ $failed -eq 0 ] && echo "atspi: all windows as expected"
exit $failed
