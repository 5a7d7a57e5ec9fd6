#!/usr/bin/env bash
# End to end in a real X server: start the program, click Start, and the view's client area
# must equal the picture that --render draws for the same fields, pixel for pixel.
set -euo pipefail
exe="$1"
. "$(dirname "$0")/e2e_common.sh"

fields=(--alpha 40 --beta 25 --z "2*sin(s)+0.3*r")
"$exe" "${fields[@]}" --render "$work/expected.png"

"$exe" "${fields[@]}" &
pid=$!
panel="$(timeout 30 xdotool search --sync --onlyvisible --name '^Control panel$' | head -n 1)"
view="$(timeout 30 xdotool search --sync --onlyvisible --name '^Veskorad$' | head -n 1)"

# The view is white before Start: the picture must come from the click.
import -window "$view" "$work/before.png"
if compare -metric AE "$work/before.png" "$work/expected.png" null: 2>/dev/null; then
    echo "the view shows the picture before Start was clicked" >&2
    exit 1
fi

xdotool mousemove --window "$panel" 137 17 click 1
for _ in $(seq 1 120); do
    sleep 0.25
    import -window "$view" "$work/shot.png"
    if compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>/dev/null; then
        echo "the view's client area equals the rendered file"
        exit 0
    fi
done
echo "the view's client area differs from the rendered file in $(compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>&1) pixels" >&2
exit 1
