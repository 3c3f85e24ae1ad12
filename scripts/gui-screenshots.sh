#!/usr/bin/env bash
# Pictures of the archive window at a fixed size (1000 x 640, the Fusion style, offscreen), made on the example
# archive: packaging/screenshots/hoardex-gui.png (shown in the README and the AppStream metadata) and
# hoardex-gui-messages.png (the README). Builds what it needs in build/.
#   scripts/gui-screenshots.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" --target gui_screenshots -j"$(nproc)" >/dev/null
work=$(mktemp -d /tmp/hoardex-screenshots.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/sample.big" "$work/sample.big"
QT_QPA_PLATFORM=offscreen "$root/build/hoardex/gui/gui_screenshots" "$work/sample.big" "$root/packaging/screenshots"
echo "made: packaging/screenshots/hoardex-gui.png packaging/screenshots/hoardex-gui-messages.png"
