#!/usr/bin/env bash
# Renews the README's screenshot: the real window on a virtual X server, Run
# clicked so that the ball sample moves for a while, then the window alone
# saved as a PNG. Needs xvfb-run, xdotool and ImageMagick's import.
# usage: tools/screenshot.sh PATH/TO/tarnwick OUTPUT.png
set -euo pipefail
window_program=$(realpath "$1")
output=$(realpath -m "$2")
run_seconds=${RUN_SECONDS:-2}

if [ -z "${TARNWICK_SCREENSHOT_X:-}" ]; then
    exec env TARNWICK_SCREENSHOT_X=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$window_program" "$output"
fi

"$window_program" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Simple Tarnwick$' | head -1 || true)
[ -n "$window" ] || { echo "screenshot: the window did not show within 30 s" >&2; exit 1; }
sleep 1 # the first paint

# Run sits at (8, 8), 75 by 92 pixels, in the window's top left corner.
xdotool mousemove --window "$window" 45 50 click 1
sleep "$run_seconds"

eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p "$(dirname "$output")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip -colors 64 \
       -define png:compression-level=9 "PNG8:$output"
echo "$output: ${WIDTH}x${HEIGHT}"
