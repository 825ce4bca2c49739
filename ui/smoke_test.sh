#!/usr/bin/env bash
# Starts the real window in a real X server (Xvfb), presses "Run" from the
# keyboard as a user would, and saves a screenshot of the result. Fails when
# the window does not come up as "Pelmora" at 950x750 whatever Qt options it
# is given, dies, or the report does not change it.
#   ui/smoke_test.sh PELMORA SCREENSHOT.png
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside "$@"
fi
program=$2
screenshot=$3
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$program" -qwindowtitle Foo -qwindowgeometry 400x300 &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^Pelmora$' | head -n 1)
sleep 1
xdotool getwindowgeometry "$window" | grep -q 'Geometry: 950x750'
xdotool windowfocus --sync "$window"
import -window root -crop 950x750+0+0 "$work/before.png"
# The fields, their Browse buttons and the five check boxes come first.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab space
sleep 1
import -window root -crop 950x750+0+0 "$screenshot"
kill -0 "$pid"  # still running
changed=$(compare -metric AE "$work/before.png" "$screenshot" null: 2>&1 || true)
echo "pixels changed by the run: $changed"
[ "${changed%% *}" -gt 1000 ]
