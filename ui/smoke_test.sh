#!/usr/bin/env bash
# Starts the real window in a real X server (Xvfb), types a log's and a
# page's paths and presses "Run" from the keyboard as a user would, and saves
# a screenshot of each tab. Fails when the window does not come up as
# "Pelmora" at 950x750 whatever Qt options it is given, dies, or the run or
# the switch to the "Readers" tab does not change it.
#   ui/smoke_test.sh PELMORA SAMPLES REPORT.png READERS.png
# The files lie in /home/user/Downloads of a mount namespace of the test's
# own where one can be had (as root), so that the screenshots show the paths
# a user would have; elsewhere, or where the program or the samples lie in
# /home, in a temporary folder.
set -euo pipefail
case "${1:-}" in
  --inside) ;;
  --home)
    shift
    home=/home/user
    if [ "$1" = --private ]; then
      mount -t tmpfs tmpfs /home
    else
      home=$(mktemp -d)/home/user
    fi
    shift
    mkdir -p "$home/Downloads"
    # Every shape of answer, then an evening of one reader starting to time
    # out, for the chart of answers over time.
    cat "$2/answers.txt" "$2/timeline.txt" >"$home/Downloads/oscam.log"
    cp "$2/2.htm" "$home/Downloads/lyngsat.html"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside "$home" "$@"
    ;;
  *)
    # A /home of its own hides the real one: not where the program or the
    # samples lie there.
    case "$(realpath "$1") $(realpath "$2")" in
      /home/* | *" /home/"*) ;;
      *)
        if unshare -m mount -t tmpfs tmpfs /home 2>/dev/null; then
          exec unshare -m "$0" --home --private "$@"
        fi
        ;;
    esac
    exec "$0" --home --shared "$@"
    ;;
esac
home=$2
program=$3
report_shot=$5
readers_shot=$6
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

shoot() { import -window root -crop 950x750+0+0 "$1"; }
# Fails unless the screen changed by more than 1000 pixels from BEFORE to
# AFTER.
changed() {
  local pixels
  pixels=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  echo "pixels changed: $pixels"
  [ "${pixels%% *}" -gt 1000 ]
}

HOME=$home "$program" -qwindowtitle Foo -qwindowgeometry 400x300 &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^Pelmora$' | head -n 1)
sleep 1
xdotool getwindowgeometry "$window" | grep -q 'Geometry: 950x750'
xdotool windowfocus --sync "$window"
shoot "$work/before.png"
# The log's field has the focus at the start; its Browse button, the
# page's field and Browse and the five check boxes come before "Run".
xdotool key ctrl+a
xdotool type --delay 5 "$home/Downloads/oscam.log"
xdotool key --delay 50 Tab Tab ctrl+a
xdotool type --delay 5 "$home/Downloads/lyngsat.html"
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab space
sleep 1
shoot "$report_shot"
kill -0 "$pid"  # still running
changed "$work/before.png" "$report_shot"
# After "Run", the tab bar comes next.
xdotool key --delay 50 Tab Right
sleep 1
shoot "$readers_shot"
kill -0 "$pid"
changed "$report_shot" "$readers_shot"
