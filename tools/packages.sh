# Sourced by the tools: installs the Debian packages that are missing.
# shellcheck shell=bash

ensure_packages() {
    local missing=() package
    for package in "$@"; do
        # A package whose triggers are still to run is installed.
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q -E 'install ok (installed|triggers-pending)' ||
            missing+=("$package")
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    # Another apt-get may be running: wait for its lock (ten minutes at most).
    apt_waiting "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt_waiting "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y -qq --no-install-recommends "${missing[@]}"
}

# Runs an apt command again while another holds a lock that the timeout
# does not cover (apt-get update's lists lock), ten minutes at most.
apt_waiting() {
    local attempt errors status
    errors=$(mktemp)
    for attempt in $(seq 60); do
        status=0
        "$@" 2>"$errors" || status=$?
        cat "$errors" >&2
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$errors"; then break; fi
        echo "Waiting for another apt-get to finish (try $attempt of 60)..." >&2
        sleep 10
    done
    rm -f "$errors"
    return "$status"
}

# What building and testing need.
BUILD_PACKAGES=(g++ cmake make pkgconf libgtest-dev qt6-base-dev qt6-base-private-dev libxcb1-dev libwayland-dev wayland-protocols qt6-wayland sway mutter weston dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 xdotool libchm-dev libicu-dev fp-utils fonts-dejavu-core shellcheck clang-format clang-tidy
    fonts-lohit-beng-bengali fonts-lohit-gujr fonts-lohit-taml
    dpkg-dev file desktop-file-utils appstream lintian man-db xvfb xauth xterm openbox orca xfce4-terminal x11-utils
    latexmk texlive-latex-base texlive-lang-other texlive-metapost texlive-xetex icu-devtools python3)

# What the Windows build and its tests under Wine need.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 wine wine64 fonts-wine xvfb xauth nsis)
