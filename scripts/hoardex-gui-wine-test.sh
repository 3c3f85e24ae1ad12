#!/usr/bin/env bash
# The Windows archive window under Wine on a virtual display (Xvfb). Its test build,
# hoardex-gui_automation.exe (hoardex/wingui/automation.h), opens an archive given on the command line and works
# the window's own commands: Add Files, a folder dropped on the tree, Extract Selected, a drag of a member out,
# Delete, Rename (typed into the list), Test and the messages, answering the window's questions itself. Then
# hoardex.exe checks the archive, and the files taken out are compared. A second run opens an archive of 100,000
# members, sorts it and selects every row. Screenshots of the window go to SHOTS (default: build-win64/gui-shots),
# as BMP files, and as PNG where ImageMagick's convert is at hand.
#   scripts/hoardex-gui-wine-test.sh [build-win64]
# WINEPREFIX defaults to <build>/wineprefix (made on first use).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-win64}")
gui=$build/hoardex/wingui/hoardex-gui_automation.exe
hoardex=$build/hoardex/main/hoardex.exe
shots=${SHOTS:-$build/gui-shots}
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offers to install .NET or a browser engine
wine=$(command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null || command -v wine)
wineserver=$(command -v wineserver || ls /usr/lib/wine/wineserver64)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The archive: a few members below data\, one of them a picture.
mkdir -p "$work/src/data/pics" "$work/in/dropped/sub"
printf 'Hello from the readme.\r\nSecond line.\r\n' >"$work/src/data/readme.txt"
printf 'team,points\nA,3\nB,1\n' >"$work/src/data/teams.csv"
echo old >"$work/src/data/old.txt"
echo keep >"$work/src/data/keep.txt"
echo added >"$work/in/added.txt"
head -c 3000 /dev/urandom >"$work/in/second.dat"
echo a >"$work/in/dropped/a.txt"
echo b >"$work/in/dropped/sub/b.txt"
python3 - "$work/src/data/pics/logo.bmp" <<'EOF'
import struct, sys
w, h = 96, 64
rows = [b"".join(bytes(((x * 255) // w, (y * 255) // h, 160)) for x in range(w)) for y in range(h)]
data = b"".join(reversed(rows))
head = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
head += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + data)
EOF
(cd "$work" && "$wine" "$hoardex" /a game.big 'src\data' 'data\' >/dev/null)

# run PLAN ARCHIVE: the window on the archive, working through the plan; its log kept as log-PLAN.txt.
run() {
  rm -f "$work/log.txt"
  cp "$gui" "$work/hoardex-gui_automation.exe"
  # A window started while the server of the last Wine program shuts down may lose it: wait until it is gone.
  "$wineserver" -w
  # The display's number searched from a random start: runs beside other tests then rarely meet on one.
  (cd "$work" && HOARDEX_GUI_AUTOMATION="Z:${work//\//\\}" HOARDEX_GUI_AUTOMATION_PLAN=$1 \
     timeout 300 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" \
     "$wine" hoardex-gui_automation.exe "$2") >"$work/run.out" 2>&1 ||
    { fail "the window's run of $1 ended badly"; tail -5 "$work/run.out" >&2; }
  if [ ! -f "$work/log.txt" ]; then
    fail "hoardex-gui_automation.exe did not run (no log from its test hook)"
    exit 1
  fi
  tr -d '\r' <"$work/log.txt" >"$work/log-$1.txt"
  echo "--- $1" && cat "$work/log-$1.txt"
  grep -qx 'run complete' "$work/log-$1.txt" || fail "the plan $1 did not complete"
}
has() { grep -qF -- "$2" "$work/log-$1.txt" || fail "log of $1 lacks: $2"; }

run changes game.big
has changes "opened: rows=5 title=game.big - hoardex"
has changes "asked Add Files"
has changes "added: rows=7 "
has changes 'drop over data\: copy'
has changes "dropped: rows=9 "
has changes "asked Extract Selected Into"
has changes "asked Delete: Delete 1 selected member from the archive?"
has changes "deleted: rows=8 "
has changes 'rename starts with data\keep.txt'
has changes 'shown as data\képt.txt'
has changes 'shown as data\teams.csv'
has changes 'told Rename: The name holds a character that the system'
has changes "own drag over the list: refused"
has changes "dragged out readme.txt"

# The archive as hoardex lists it: the names after the changes, and what went in read back.
listed=$(cd "$work" && "$wine" "$hoardex" /l game.big 2>/dev/null | tr -d '\r' | awk '{print $1}' | sort)
# The name typed with é holds the byte of é in the code page (1252 under Wine's default).
expected=$(printf '%s\n' 'added.txt' 'data\dropped\a.txt' 'data\dropped\sub\b.txt' $'data\\k\xe9pt.txt' \
  'data\pics\logo.bmp' 'data\readme.txt' 'data\teams.csv' 'second.dat' | sort)
[ "$listed" = "$expected" ] || fail "members after the changes: $(echo $listed)"
for pair in 'second.dat:in/second.dat' 'data\dropped\sub\b.txt:in/dropped/sub/b.txt' 'data\teams.csv:src/data/teams.csv'; do
  member=${pair%%:*} file=${pair#*:}
  rm -f "$work/back.bin"
  (cd "$work" && "$wine" "$hoardex" /e game.big "$member" back.bin >/dev/null 2>&1) || true
  cmp -s "$work/back.bin" "$work/$file" || fail "$member does not hold $file"
done
cmp -s "$work/out/data/teams.csv" "$work/src/data/teams.csv" || fail "extracted teams.csv"
cmp -s "$work/dragged/readme.txt" "$work/src/data/readme.txt" || fail "readme.txt dragged out"
(cd "$work" && "$wine" "$hoardex" /t game.big >/dev/null 2>&1) || fail "hoardex /t of the changed archive"

# 100,000 members, written here in the archive's layout: the list is virtual.
python3 - "$work/large.big" <<'EOF'
import struct, sys
names = [("data\\set%03d\\member%06d.txt" % (i // 1000, i)).encode() for i in range(100000)]
directory = sum(8 + len(n) + 1 for n in names) + 3
start = (16 + directory + 15) // 16 * 16
records, data, at = [], [], start
for i, name in enumerate(names):
    body = b"%d\n" % i
    records.append(struct.pack(">ii", at, len(body)) + name + b"\0")
    data.append(body)
    at += len(body)
out = bytearray(b"BIGF" + struct.pack("<i", at) + struct.pack(">ii", len(names), start))
out += b"".join(records) + b"\0\0\0"
out += b"\0" * (start - len(out)) + b"".join(data)
open(sys.argv[1], "wb").write(out)
EOF
run large large.big
has large "opened: rows=100000 "
has large "sorted by Stored ascending, first data\set000\member000000.txt"
has large "all selected: rows=100000 "
has large "| 100,000 selected"

mkdir -p "$shots"
cp "$work"/shots/*.bmp "$shots/"
if command -v convert >/dev/null; then
  for bmp in "$shots"/*.bmp; do convert "$bmp" "${bmp%.bmp}.png"; done
fi
count=$(ls "$shots"/*.bmp | wc -l)
[ "$count" -ge 7 ] || fail "screenshots: $count"
if [ "$failures" -gt 0 ]; then
  echo "hoardex-gui.exe under Wine: $failures failures" >&2
  exit 1
fi
echo "hoardex-gui.exe under Wine passed; screenshots in $shots"
