#!/usr/bin/env bash
# The Debian package unpacked into a scratch folder: its program draws the default picture,
# and the menu entry, the icons, the manual page and the README are where a desktop finds them.
set -euo pipefail
deb="$(realpath "$1")"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for dependency in libqt6widgets6 libcairo2 libgif7 libimagequant0 libwebpmux3; do
    dpkg-deb --field "$deb" Depends | grep -q "$dependency" || { echo "no $dependency dependency in the package" >&2; exit 1; }
done
dpkg -x "$deb" "$work/root"
usr="$work/root/usr"
for f in bin/veskorad share/applications/veskorad.desktop share/mime/packages/veskorad.xml share/icons/hicolor/scalable/apps/veskorad.svg \
         share/icons/hicolor/256x256/apps/veskorad.png share/man/man1/veskorad.1.gz share/doc/veskorad/README.md \
         share/doc/veskorad/copyright; do
    [ -s "$usr/$f" ] || { echo "missing from the package: /usr/$f" >&2; exit 1; }
done
desktop-file-validate "$usr/share/applications/veskorad.desktop"
grep -q '^License: GPL-3+$' "$usr/share/doc/veskorad/copyright" || { echo "the copyright file names no licence" >&2; exit 1; }
# The menu entry opens scene files, and the file type that the package registers names them.
grep -qx 'MimeType=application/x-veskorad-scene;' "$usr/share/applications/veskorad.desktop"
grep -q '^Exec=veskorad %f$' "$usr/share/applications/veskorad.desktop"
mkdir -p "$work/mime/packages"
cp "$usr/share/mime/packages/veskorad.xml" "$work/mime/packages/"
XDG_DATA_DIRS="$work" update-mime-database "$work/mime"
grep -q '^50:application/x-veskorad-scene:\*\.vsk$' "$work/mime/globs2" || { echo "no *.vsk in the file types" >&2; exit 1; }
[ "$(identify -format '%wx%h' "$usr/share/icons/hicolor/256x256/apps/veskorad.png")" = 256x256 ]
zcat "$usr/share/man/man1/veskorad.1.gz" >"$work/veskorad.1"
for text in 'turntable' '^\.SH MESSAGES' '^\.SH EXAMPLES' 'Exit status'; do
    grep -q -- "$text" "$work/veskorad.1" || { echo "the manual page lacks: $text" >&2; exit 1; }
done
"$usr/bin/veskorad" --render "$work/default.png"
compare -metric AE "$work/default.png" "$root/docs/default.png" null: 2>/dev/null || {
    echo "the installed program draws another default picture" >&2
    exit 1
}
# The formats whose libraries are opened on demand: the installed program finds them.
"$usr/bin/veskorad" --example torus --title Torus --render "$work/torus.pdf"
pdftotext "$work/torus.pdf" - | grep -q Torus || { echo "the PDF's title is not text" >&2; exit 1; }
"$usr/bin/veskorad" --turntable 8 --render "$work/spin.gif"
[ "$(identify "$work/spin.gif" | wc -l)" = 8 ] || { echo "the GIF has not 8 frames" >&2; exit 1; }
"$usr/bin/veskorad" --shade --hidden --turntable 4 --render "$work/shaded.gif"
[ "$(identify "$work/shaded.gif" | wc -l)" = 4 ] || { echo "the shaded GIF has not 4 frames" >&2; exit 1; }
"$usr/bin/veskorad" --example klein --save-scene "$work/klein.vsk"
"$usr/bin/veskorad" "$work/klein.vsk" --render "$work/klein.png"
# The windows' program is found from the installed one: it starts, and finds no display to reach.
status=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4093 XDG_CONFIG_HOME="$work/config" \
    "$usr/bin/veskorad" 2>"$work/windows.err" || status=$?
[ "$status" = 2 ] && grep -q 'no display' "$work/windows.err" || {
    echo "the installed program does not start its windows: $(cat "$work/windows.err")" >&2
    exit 1
}
echo "the package installs, and its program draws the default picture"
