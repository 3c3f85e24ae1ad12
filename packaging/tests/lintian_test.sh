#!/usr/bin/env bash
# Debian's package checker on the built package: no errors allowed; warnings are shown.
#   lintian_test.sh PACKAGES_FOLDER
set -euo pipefail
debs=("$1"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $1, found: ${debs[*]}" >&2; exit 1; }
lintian --fail-on error --tag-display-limit 0 "${debs[0]}"
echo "lintian: no errors in $(basename "${debs[0]}")"
