#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root, as dpkg would install it, and runs the installed hoardex
# from there on the example archive the package ships.
#   package_test.sh PACKAGES_FOLDER SOURCE_DIR ENGINE_VERSION
set -euo pipefail
debs=("$1"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $1, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
src=$2
engine=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

status=0
fail() { echo "FAILED: $*" >&2; status=1; }

for path in usr/bin/hoardex usr/bin/modswitch usr/bin/hoardex-gui \
            usr/share/man/man1/hoardex.1.gz usr/share/man/man1/hoardex-gui.1.gz usr/share/man/man6/modswitch.6.gz \
            usr/share/bash-completion/completions/hoardex \
            usr/share/applications/org.hoardex.modswitch.desktop \
            usr/share/metainfo/org.hoardex.modswitch.metainfo.xml \
            usr/share/icons/hicolor/32x32/apps/org.hoardex.modswitch.png \
            usr/share/applications/org.hoardex.browser.desktop \
            usr/share/metainfo/org.hoardex.browser.metainfo.xml \
            usr/share/mime/packages/hoardex-tools.xml \
            usr/share/icons/hicolor/64x64/apps/org.hoardex.browser.png \
            usr/share/doc/hoardex-tools/copyright usr/share/doc/hoardex-tools/changelog.gz; do
  [ -f "$root/$path" ] || fail "not installed: /$path"
done

examples=$root/usr/share/doc/hoardex-tools/examples
cmp -s "$examples/sample.big" "$src/examples/sample.big" || fail "the shipped example archive differs from examples/"
cd "$(mktemp -d -p "$root")"
listing=$("$root/usr/bin/hoardex" /l "$examples/sample.big" </dev/null) || fail "hoardex /l exited with $?"
expected='data\readme.txt                                     - 00000080 -         72 
data\teams.csv                                      - 000000C8 -         84 
gui\menu\strings.txt                                - 0000011C -         39 
audio\chants.lst                                    - 00000143 -         27 '
[ "$listing" = "$expected" ] || fail "listing of the shipped example archive:"$'\n'"$listing"
cmp -s "$examples/sample.big" "$src/examples/sample.big" || fail "listing changed the archive"
[ -z "$(ls -A .)" ] || fail "listing left files behind: $(ls -A .)"

version=$(dpkg-deb -f "$deb" Version)
banner=$("$root/usr/bin/hoardex" --version </dev/null)
[ "$banner" = "Hoardex version $version - Coffer class version: $engine" ] ||
  fail "package version $version, program says: $banner"

appstreamcli validate-tree --no-net "$root" >/dev/null ||
  fail "appstreamcli validate-tree: $(appstreamcli validate-tree --no-net "$root")"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.hoardex.modswitch.metainfo.xml" ||
  fail "the AppStream metadata names no release $version"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $lib"[\ ,]* ]] || fail "Depends lacks $lib: $depends"
done
# The window starts from the package and says its version.
gui=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/hoardex-gui" --version 2>/dev/null </dev/null) ||
  fail "hoardex-gui --version exited with $?"
[ "$gui" = "hoardex-gui $version" ] || fail "hoardex-gui --version says: $gui"
# The shared MIME database takes the package's type: *.big files, and "BIGF" at the start, are what the
# window's desktop entry opens.
if update-mime-database "$root/usr/share/mime" >/dev/null 2>&1; then
  grep -qx 'application/x-big-archive:\*\.big' <(cut -d: -f2- "$root/usr/share/mime/globs2") ||
    fail "the MIME database gives *.big no type: $(grep -i big "$root/usr/share/mime/globs2")"
  grep -q 'application/x-big-archive' "$root/usr/share/mime/magic" || fail "the MIME database holds no magic for BIGF"
else
  fail "update-mime-database refuses the package's MIME type"
fi
grep -q '^MimeType=application/x-big-archive;' "$root/usr/share/applications/org.hoardex.browser.desktop" ||
  fail "the window's desktop entry opens no application/x-big-archive"
[ $status -eq 0 ] && echo "package installs and runs: $(basename "$deb")"
exit $status
