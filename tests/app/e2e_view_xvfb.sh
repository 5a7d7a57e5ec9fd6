#!/usr/bin/env bash
# End to end in a real X server: a drag, a wheel notch, a resize and the F key in the view
# window, each followed by a capture of the view that must equal, pixel for pixel, the picture
# that the command line renders for the fields as they then read.
set -euo pipefail
exe="$1"
. "$(dirname "$0")/e2e_common.sh"

"$exe" &
pid=$!
panel="$(timeout 30 xdotool search --sync --onlyvisible --name '^Control panel$' | head -n 1)"
view="$(timeout 30 xdotool search --sync --onlyvisible --name '^Veskorad$' | head -n 1)"
xdotool mousemove --window "$panel" 137 17 click 1

# Waits until the view equals the command line's picture of the given fields.
expect_view() {
    local what="$1"
    shift
    "$exe" "$@" --render "$work/expected.png" 2>/dev/null || true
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

expect_view "Start"

# 40 pixels right and 7 up: 30 + 20 and 35 + 3.5 degrees.
xdotool mousemove --window "$view" 100 100 mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove --window "$view" $((100 + 10 * step)) $((100 - (7 * step) / 4))
    sleep 0.05
done
xdotool mousemove --window "$view" 140 93 mouseup 1
expect_view "drag" --alpha 50 --beta 38.5

# One notch forward: the distance 15 becomes 12.
xdotool mousemove --window "$view" 300 200 click 4
expect_view "wheel" --alpha 50 --beta 38.5 --d 12

# The picture follows the client area; the upper edge follows its proportions.
xdotool windowsize "$view" 420 300
expect_view "resize" --alpha 50 --beta 38.5 --d 12 --size 420x300 --y2 auto

# F fits the drawing window to the surface.
xdotool windowfocus --sync "$view"
xdotool key f
expect_view "fit" --alpha 50 --beta 38.5 --d 12 --size 420x300 --fit
