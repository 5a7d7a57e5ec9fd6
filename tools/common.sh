# Shared by the scripts in tools/: installs the Debian packages that are missing.
# shellcheck shell=bash

VESKORAD_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libdeflate-dev libspng-dev zlib1g-dev help2man
                         libfreetype-dev fonts-dejavu-core libcairo2-dev libgif-dev libimagequant-dev libwebp-dev)
VESKORAD_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev clang libclang-rt-14-dev
                        xvfb xauth xdotool xclip imagemagick qpdf ghostscript poppler-utils python3-pil
                        admesh)
# The Debian package: CPack's DEB generator and dpkg-shlibdeps, and the checks of the menu entry and the file type.
VESKORAD_PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils shared-mime-info)

# The page: Debian's emscripten (no ports, nothing downloaded) and the node that runs its tools;
# its test: Chromium with its driver, and the Python that drives it.
VESKORAD_WEB_PACKAGES=(emscripten nodejs cmake ninja-build)
VESKORAD_WEB_TEST_PACKAGES=(chromium chromium-driver python3-selenium python3-pil)

veskorad_install() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Builds the optimised program in build/release and prints its path.
veskorad_build_release() {
    veskorad_install "${VESKORAD_BUILD_PACKAGES[@]}" >&2
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESKORAD_TESTS=OFF >/dev/null
    cmake --build build/release -j "${VESKORAD_JOBS:-$(nproc)}" --target veskorad >&2
    echo "$PWD/build/release/app/veskorad"
}

# Builds the page into build/web/veskorad.html and prints its path.
veskorad_build_web() {
    veskorad_install "${VESKORAD_WEB_PACKAGES[@]}" >&2
    # Debian's emscripten finds its JavaScript optimiser's parser only there.
    export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
    emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/web -j "${VESKORAD_JOBS:-$(nproc)}" >&2
    local page="$PWD/build/web/veskorad.html" limit=$((4 << 20))
    if [ "$(stat -c %s "$page")" -gt "$limit" ]; then
        echo "$page: $(stat -c %s "$page") bytes, more than the page may have ($limit)" >&2
        return 1
    fi
    echo "$page"
}
