#!/usr/bin/env bash
# Whole-process time of `veskorad --render` of the default picture against gnuplot drawing the
# same 51 x 51 parametric torus at 600 x 400, run alternately in one run; gnuplot runs with both
# of its PNG terminals (png and pngcairo), and the faster counts;
# the same with hidden lines and shading against gnuplot's hidden3d, and with the box, the colour
# bar and the axes besides; a 200 x 200 grid hidden and
# shaded at 1920 x 1080; and the time of a 360-picture turntable. Skips gnuplot where it is not installed
# (apt-get install gnuplot-nox). Usage: bench/render_vs_gnuplot.sh [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-21}"
cd "$root"
. tools/common.sh
exe="$(veskorad_build_release)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/torus.gp" <<GNUPLOT
set terminal pngcairo size 600,400
set output '$work/gnuplot.png'
set parametric
set urange [0:6.29]
set vrange [3.15:6.29]
set isosamples 51,51
set samples 51,51
set view 35,30
unset key
unset border
unset tics
splot sin(u)*(4+2*cos(v)), cos(u)*(4+2*cos(v)), 2*sin(v) with lines linecolor rgb 'red'
GNUPLOT

# The same torus with gnuplot's hidden-line removal.
sed -e 's/^unset key$/set hidden3d\nunset key/' -e "s|gnuplot.png|gnuplot-hidden.png|" "$work/torus.gp" >"$work/hidden.gp"

# Each script also with gnuplot's other PNG terminal (libgd), often the faster of the two.
gd() { sed -e 's/^set terminal pngcairo /set terminal png /' "$1" >"${1%.gp}-gd.gp"; }
# Runs a script with both terminals, appending each time to its own list.
gnuplot_both() {
    seconds gnuplot "$work/$1.gp" >>"$work/gp-$1.t"
    seconds gnuplot "$work/$1-gd.gp" >>"$work/gp-$1-gd.t"
}
# The faster terminal's median, and its name.
gnuplot_best() {
    local cairo gd
    cairo=$(median <"$work/gp-$1.t")
    gd=$(median <"$work/gp-$1-gd.t")
    awk -v c="$cairo" -v g="$gd" 'BEGIN { if (g < c) print g, "png"; else print c, "pngcairo" }'
}
gd "$work/torus.gp"
gd "$work/hidden.gp"

seconds() { # the wall time of one run of the command, in seconds
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", (e - s) / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

have_gnuplot=0
command -v gnuplot >/dev/null && have_gnuplot=1
: >"$work/veskorad.t"
for _ in $(seq "$rounds"); do
    seconds "$exe" --render "$work/veskorad.png" >>"$work/veskorad.t"
    [ "$have_gnuplot" = 1 ] && gnuplot_both torus
done
ours=$(median <"$work/veskorad.t")
printf 'veskorad --render, default picture:     median %.4f s of %d runs (%d bytes)\n' "$ours" "$rounds" \
    "$(stat -c %s "$work/veskorad.png")"
if [ "$have_gnuplot" = 1 ]; then
    read -r theirs terminal < <(gnuplot_best torus)
    printf 'gnuplot %-8s 51 x 51 torus:        median %.4f s of %d runs (the faster terminal)\n' "$terminal," "$theirs" "$rounds"
    printf 'ratio veskorad / gnuplot:               %.3f (target at most 0.3)\n' "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
else
    echo "gnuplot is not installed: no comparison (apt-get install gnuplot-nox)"
fi

# Hidden lines and shading against the plain picture and gnuplot's hidden lines, alternately.
: >"$work/plain.t"
: >"$work/styled.t"
: >"$work/decorated.t"
for _ in $(seq "$rounds"); do
    seconds "$exe" --render "$work/plain.png" >>"$work/plain.t"
    seconds "$exe" --hidden --shade --render "$work/styled.png" >>"$work/styled.t"
    seconds "$exe" --hidden --shade --box --colorbar --axes --render "$work/decorated.png" >>"$work/decorated.t"
    [ "$have_gnuplot" = 1 ] && gnuplot_both hidden
done
plain=$(median <"$work/plain.t")
styled=$(median <"$work/styled.t")
printf 'veskorad --hidden --shade, default:     median %.4f s, %.2f x the plain render (target at most 1.5)\n' \
    "$styled" "$(awk -v a="$styled" -v b="$plain" 'BEGIN { print a / b }')"
decorated=$(median <"$work/decorated.t")
printf 'veskorad --hidden --shade --box --colorbar --axes: median %.4f s, %.2f x the plain render (target at most 1.6)\n' \
    "$decorated" "$(awk -v a="$decorated" -v b="$plain" 'BEGIN { print a / b }')"
if [ "$have_gnuplot" = 1 ]; then
    read -r theirs terminal < <(gnuplot_best hidden)
    printf 'gnuplot hidden3d (%s), 51 x 51 torus: median %.4f s; ratio veskorad / gnuplot %.3f\n' "$terminal" "$theirs" \
        "$(awk -v a="$styled" -v b="$theirs" 'BEGIN { print a / b }')"
fi
: >"$work/dense.t"
for _ in $(seq "$rounds"); do
    seconds "$exe" --steps 200 --hidden --shade --size 1920x1080 --render "$work/dense.png" >>"$work/dense.t"
done
printf 'veskorad 200 x 200 hidden, shaded, 1920 x 1080: median %.4f s (target under 0.15; %d bytes)\n' \
    "$(median <"$work/dense.t")" "$(stat -c %s "$work/dense.png")"

# A dense grid: 501 x 501 samples of the torus against gnuplot's isosamples 501.
sed -e 's/isosamples 51,51/isosamples 501,501/' -e 's/samples 51,51/samples 501,501/' \
    -e "s|gnuplot.png|gnuplot-dense.png|" "$work/torus.gp" >"$work/dense.gp"
gd "$work/dense.gp"
: >"$work/dense500.t"
for _ in $(seq 3); do
    seconds "$exe" --steps 500 --render "$work/dense500.png" >>"$work/dense500.t"
    [ "$have_gnuplot" = 1 ] && gnuplot_both dense
done
ours=$(median <"$work/dense500.t")
printf 'veskorad --steps 500 (501 x 501):       median %.4f s of 3 runs\n' "$ours"
if [ "$have_gnuplot" = 1 ]; then
    read -r theirs terminal < <(gnuplot_best dense)
    printf 'gnuplot isosamples 501 (%s):        median %.4f s; ratio veskorad / gnuplot %.4f (target at most 0.02)\n' \
        "$terminal" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
fi

: >"$work/turntable.t"
for _ in 1 2 3; do
    rm -f "$work"/spin-*.png
    seconds "$exe" --turntable 360 --render "$work/spin.png" >>"$work/turntable.t"
done
printf 'veskorad --turntable 360, 600 x 400:    median %.3f s of 3 runs (target under 2 s)\n' \
    "$(median <"$work/turntable.t")"
