#!/bin/sh
# Installs the Debian packages Korvane builds, runs and tests with, when any is missing.
# This list is the one place that names them.
set -e

PACKAGES="
cmake ninja-build clang libclang-rt-14-dev make
libgtest-dev libgmock-dev googletest libbenchmark-dev
libsdl2-dev libgtk-3-dev libx11-dev
liblua5.1-0-dev
libepoxy-dev libgl1-mesa-dri libegl1 libegl-dev
libopenal-dev libsndfile1-dev libstb-dev libjpeg62-turbo-dev
libfreetype-dev fonts-dejavu-core
xvfb xauth xdotool
desktop-file-utils appstream
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
SUDO=""
if [ "$(id -u)" != 0 ]; then
    SUDO="sudo"
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
