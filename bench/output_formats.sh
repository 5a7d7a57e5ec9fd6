#!/usr/bin/env bash
# Whole-process times of the output formats: the default picture as PDF and EPS against PNG, run
# alternately in one run, the 360-frame animated turntables of the default fields at 600 x 400, and
# the shaded torus turning in 72 frames, and the 200 x 200 torus as an STL mesh against its PNG.
# Usage: bench/output_formats.sh [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-41}"
cd "$root"
. tools/common.sh
exe="$(veskorad_build_release)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

seconds() { # the wall time of one run of the command, in seconds
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", (e - s) / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for format in png pdf eps; do : >"$work/$format.t"; done
for _ in $(seq "$rounds"); do
    for format in png pdf eps; do seconds "$exe" --render "$work/default.$format" >>"$work/$format.t"; done
done
png=$(median <"$work/png.t")
printf 'veskorad --render default.png:  median %.4f s of %d runs\n' "$png" "$rounds"
for format in pdf eps; do
    t=$(median <"$work/$format.t")
    printf 'veskorad --render default.%s:  median %.4f s, %.2f x the PNG (target for PDF at most 1.5)\n' "$format" "$t" \
        "$(awk -v a="$t" -v b="$png" 'BEGIN { print a / b }')"
done

for format in gif webp; do
    : >"$work/$format.anim.t"
    for _ in 1 2 3; do seconds "$exe" --turntable 360 --render "$work/spin.$format" >>"$work/$format.anim.t"; done
    printf 'veskorad --turntable 360 --render spin.%-4s  median %.3f s of 3 runs, %d bytes (target under %s s)\n' \
        "$format" "$(median <"$work/$format.anim.t")" "$(stat -c %s "$work/spin.$format")" \
        "$([ "$format" = gif ] && echo 3 || echo 5)"
done

# A shaded surface turning: every frame of many colours.
for format in gif webp; do
    : >"$work/$format.shaded.t"
    for _ in 1 2 3; do
        seconds "$exe" --example torus --shade --hidden --turntable 72 --render "$work/torus.$format" >>"$work/$format.shaded.t"
    done
    printf 'veskorad --example torus --shade --hidden --turntable 72 --render torus.%-4s  median %.3f s of 3 runs, %d bytes (target %s)\n' \
        "$format" "$(median <"$work/$format.shaded.t")" "$(stat -c %s "$work/torus.$format")" \
        "$([ "$format" = gif ] && echo 'under 3 s and 3 MB' || echo 'under 2 MB')"
done

# A mesh against the picture of the same grid: the 200 x 200 torus as STL and as PNG, alternately.
: >"$work/grid.png.t"
: >"$work/grid.stl.t"
for _ in $(seq "$rounds"); do
    for format in png stl; do seconds "$exe" --steps 200 --render "$work/grid.$format" >>"$work/grid.$format.t"; done
done
png=$(median <"$work/grid.png.t")
stl=$(median <"$work/grid.stl.t")
printf 'veskorad --steps 200 --render grid.stl:  median %.4f s, %.2f x the PNG of %.4f s, %d bytes (target at most 2)\n' \
    "$stl" "$(awk -v a="$stl" -v b="$png" 'BEGIN { print a / b }')" "$png" "$(stat -c %s "$work/grid.stl")"
