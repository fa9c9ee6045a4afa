#!/usr/bin/env bash
# Renews the pictures of the README and the guide from the real window on a
# virtual X server: screenshot.png (the ball sample running), window-sort.png
# (examples/sort/sort.s opened, so assembled, then stepped into its inner
# loop) and window-bounce.png (examples/bounce/bounce.s running), all in
# docs/. Needs xvfb-run, xdotool and ImageMagick's import.
# usage: tools/screenshot.sh PATH/TO/tarnwick
set -euo pipefail
window_program=$(realpath "$1")
docs=$(realpath "$(dirname "$0")/../docs")
examples=$(realpath "$docs/../examples")

if [ -z "${TARNWICK_SCREENSHOT_X:-}" ]; then
    exec env TARNWICK_SCREENSHOT_X=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$window_program"
fi
# The window keeps recent files in its settings: not in the user's.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

# shot OUTPUT.png [PROGRAM] -- ACTION...: opens PROGRAM in the window (none:
# the sample), does each action (click:X,Y in window coordinates, type:TEXT
# into the field clicked last, in place of its text, or wait:SECONDS), then
# saves the window alone.
shot() {
    local output=$1 action window
    local -a program=()
    shift
    while [ "$1" != -- ]; do
        program+=("$1")
        shift
    done
    shift
    "$window_program" "${program[@]}" &
    local pid=$!
    # The title names the file opened after "Simple Tarnwick".
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Simple Tarnwick' | head -1 || true)
    [ -n "$window" ] || { echo "screenshot: the window did not show within 30 s" >&2; kill $pid; exit 1; }
    sleep 1 # the first paint
    for action in "$@"; do
        case $action in
        click:*)
            local at=${action#click:}
            xdotool mousemove --window "$window" "${at%,*}" "${at#*,}" click 1
            sleep 0.1
            ;;
        type:*) xdotool key --window "$window" ctrl+a type --window "$window" "${action#type:}" ;;
        wait:*) sleep "${action#wait:}" ;;
        esac
    done
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip -colors 64 \
           -define png:compression-level=9 "PNG8:$docs/$output"
    kill $pid
    wait $pid 2>/dev/null || true
    echo "$docs/$output: ${WIDTH}x${HEIGHT}"
}

# Run is the big button at (8, 8); Stop is at (89, 8); "Execution block"
# at (652, 23). Run shows the memory from "Memory watch" (1000, the data);
# one instruction per 20 ms tick stops the sort half way.
shot screenshot.png -- click:45,50 wait:"${RUN_SECONDS:-2}"
shot window-sort.png "$examples/sort/sort.s" -- click:678,33 type:1 click:45,50 wait:1.2 click:126,20 wait:0.3
shot window-bounce.png "$examples/bounce/bounce.s" -- click:45,50 wait:1.7
