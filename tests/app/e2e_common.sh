# Sourced by the end-to-end scripts: runs the calling script again inside a virtual X server,
# then gives it a work folder, a profile folder of its own and a cleanup that stops $pid.
# shellcheck shell=bash
if [ -z "${VESKORAD_E2E_INNER:-}" ]; then
    export VESKORAD_E2E_INNER=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
work="$(mktemp -d)"
# Remembered fields of earlier runs must not change what the panel holds.
export XDG_CONFIG_HOME="$work/config"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
