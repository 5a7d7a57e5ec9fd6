#!/usr/bin/env bash
# End to end in a real X server: a drag, the wheel with and without Ctrl, a pan, a resize, F and
# Keep fitted in the view window, each followed by a capture of the view that must equal, pixel
# for pixel, the picture that the command line renders: for the fields as they must then read,
# and for the command that "Copy command line" puts on the clipboard.
set -euo pipefail
exe="$1"
. "$(dirname "$0")/e2e_common.sh"

"$exe" &
pid=$!
panel="$(timeout 30 xdotool search --sync --onlyvisible --name '^Control panel$' | head -n 1)"
view="$(timeout 30 xdotool search --sync --onlyvisible --name '^Veskorad$' | head -n 1)"
xdotool mousemove --window "$panel" 137 17 click 1

# Waits until the view equals the picture that the given command draws.
expect_picture() {
    local what="$1"
    shift
    "$@" --render "$work/expected.png" 2>/dev/null || true
    for _ in $(seq 1 80); do
        sleep 0.25
        import -window "$view" "$work/shot.png"
        if compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>/dev/null; then
            echo "$what: the view equals the rendered file"
            return 0
        fi
    done
    echo "$what: the view differs from the rendered file in" \
        "$(compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>&1) pixels" >&2
    exit 1
}

# The command of "Copy command line", rendered, is the picture the view shows.
expect_copied_command() {
    local what="$1"
    sleep 0.5
    xdotool windowfocus --sync "$view"
    xdotool key ctrl+shift+c
    sleep 0.25
    local command
    command="$(xclip -selection clipboard -o)"
    veskorad() { "$exe" "$@"; }
    eval "expect_picture \"$what, the copied command\" $command"
}

expect_picture "Start" "$exe"

# 40 pixels right and 7 up: 30 + 20 and 35 + 3.5 degrees.
xdotool mousemove --window "$view" 100 100 mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove --window "$view" $((100 + 10 * step)) $((100 - (7 * step) / 4))
    sleep 0.05
done
xdotool mousemove --window "$view" 140 93 mouseup 1
expect_picture "drag" "$exe" --alpha 50 --beta 38.5
expect_copied_command "drag"

# Ctrl and one notch forward: the distance 15 becomes 12.
xdotool mousemove --window "$view" 300 200 keydown ctrl click 4 keyup ctrl
expect_picture "Ctrl and the wheel" "$exe" --alpha 50 --beta 38.5 --d 12

# One notch forward about the centre: the window 0.8 times as large, the centre staying.
xdotool mousemove --window "$view" 300 200 click 4
expect_picture "wheel" "$exe" --alpha 50 --beta 38.5 --d 12 --x1 -6.4 --x2 6.4 --y1 -5.92 --y2 2.61
expect_copied_command "wheel"

# A pan with the middle button, 30 pixels right and 20 up.
xdotool mousemove --window "$view" 300 200 mousedown 2
for step in 1 2 3; do
    xdotool mousemove --window "$view" $((300 + 10 * step)) $((200 - (20 * step) / 3))
    sleep 0.05
done
xdotool mousemove --window "$view" 330 180 mouseup 2
expect_copied_command "pan"

# The picture follows the client area and keeps the whole window it showed.
xdotool windowsize "$view" 420 300
expect_copied_command "resize"

# F fits the drawing window to the surface.
xdotool windowfocus --sync "$view"
xdotool key f
expect_picture "fit" "$exe" --alpha 50 --beta 38.5 --d 12 --size 420x300 --fit
expect_copied_command "fit"

# Keep fitted: a turn leaves the window fitted.
xdotool key shift+f
xdotool key Left
expect_picture "keep fitted" "$exe" --alpha 45 --beta 38.5 --d 12 --size 420x300 --fit
expect_copied_command "keep fitted"
