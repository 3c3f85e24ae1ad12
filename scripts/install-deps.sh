#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (run as root). Those on the second line make and
# check the Debian package, its manual pages, completion, desktop files and MIME type; those on the third let
# the archive window preview TGA, TIFF and WebP pictures and run its tests on a virtual X display.
# Pass extra package names as arguments to install them as well.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libgmock-dev qt6-base-dev clang libclang-rt-dev util-linux
          dpkg-dev lintian man-db groff-base mandoc bash-completion desktop-file-utils appstream shared-mime-info
          qt6-image-formats-plugins xvfb xauth "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}; run this script as root to install them." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
