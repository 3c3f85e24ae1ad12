#!/usr/bin/env bash
# Smoke test of the Windows mod switcher under Wine on a virtual display (Xvfb): in a demo game folder it
# presses Install, checks that every mod file took its live name and every game file its backup name, then
# presses Reset and checks that the folder is exactly as before. Then Install is refused twice (a write-protected
# Value.dat, a backup name taken by a folder): each time an error box, and the folder as it was. The test build
# of the program, modswitch_autopilot.exe, presses the buttons and accepts the message boxes (MODSWITCH_AUTOPILOT,
# see modswitch/vcl/win32/Autopilot.h); the shipped modswitch.exe has no such hook.
#   scripts/modswitch-wine-smoke.sh [path/to/modswitch_autopilot.exe]
# WINEPREFIX defaults to build-win64/wineprefix (made on first use).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$root/build-win64/modswitch/modswitch_autopilot.exe}")
export WINEPREFIX=${WINEPREFIX:-$root/build-win64/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offers to install .NET or a browser engine
wine=$(command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null || command -v wine)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game=$work/game
MODSWITCH_BIN=$exe "$root/scripts/modswitch-demo.sh" "$game" >/dev/null
rm -f "$game/modswitch" "$game/modswitch.desktop"
cp "$exe" "$game/modswitch.exe"
cp -r "$game" "$work/before"

# run SCRIPT: starts the switcher in the game folder with the hook pressing the buttons named in SCRIPT.
run() {
  rm -f "$work/log.txt"
  (cd "$game" && MODSWITCH_AUTOPILOT=$1 MODSWITCH_AUTOPILOT_LOG=$work/log.txt \
    timeout 180 xvfb-run -a -s "-screen 0 1024x768x24" "$wine" modswitch.exe) >/dev/null 2>&1 || true
  if [ ! -f "$work/log.txt" ]; then
    echo "modswitch.exe did not run (no log from its test hook)" >&2
    exit 1
  fi
  echo "--- $1" && cat "$work/log.txt"
}

run Install
cp "$work/log.txt" "$work/install.log"
python3 - "$work" <<'EOF'
import os, sys
work = sys.argv[1]
def files(top):
    out = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), top)
            if name != "modswitch.exe":
                out[path] = open(os.path.join(folder, name), "rb").read()
    return out
before, after = files(work + "/before"), files(work + "/game")
log = open(work + "/install.log", encoding="utf-8").read()
problems = []
def check(ok, what):
    if not ok:
        problems.append(what)
check("press Install while Install=on bar=0 Reset=off" in log, "Install offered after reading Value.dat 0")
check('box caption="ZLMR 2004" text="ZLMR włączony. Odpal FIFE 2004 i delektuj się grą!" '
      'while Install=off bar=100 Reset=on' in log, "closing message with the title as caption, bar full")
check("after Install Install=off bar=0 Reset=on" in log, "only Reset offered afterwards, bar empty")
check(after.get("Value.dat") == b"1\r\n", "Value.dat holds 1")
contents_before = sorted(v for k, v in before.items() if k != "Value.dat")
contents_after = sorted(v for k, v in after.items() if k != "Value.dat")
check(contents_before == contents_after, "no file lost or added")
where = {v: k for k, v in after.items()}
for path, data in before.items():
    text = data.decode()
    if text.startswith("mod file for "):
        live = text[len("mod file for "):].strip()
        check(after.get(live) == data, f"mod file at its live name {live}")
    elif text.startswith("game file "):
        live = text[len("game file "):].strip()
        moved = where.get(data)
        check(moved is not None and moved != live and os.path.dirname(moved) == os.path.dirname(live),
              f"game file {live} kept under a backup name beside it (found at {moved})")
check(not os.path.exists(work + "/game/zlmr-recovery"), "nothing needed the recovery folder")
for p in problems:
    print("FAILED:", p)
print(f"install: {len(before) - 1} data files checked, {len(problems)} problems")
sys.exit(1 if problems else 0)
EOF

# Folder trees compared file by file; same_as_before names what differs and fails.
cat > "$work/compare.py" <<'EOF'
import filecmp, os, sys
problems = []
def compare(a, b, rel=""):
    d = filecmp.dircmp(a, b)
    for name in d.left_only + d.right_only + d.diff_files + d.funny_files:
        problems.append(os.path.join(rel, name))
    for name in d.common_files:
        if not filecmp.cmp(os.path.join(a, name), os.path.join(b, name), shallow=False):
            problems.append(os.path.join(rel, name))
    for sub in d.common_dirs:
        compare(os.path.join(a, sub), os.path.join(b, sub), os.path.join(rel, sub))
compare(sys.argv[1], sys.argv[2])
for p in sorted(set(problems)):
    print("FAILED: differs:", p)
sys.exit(1 if problems else 0)
EOF
same_as_before() { python3 "$work/compare.py" "$work/before" "$game"; }

run Install,Reset
python3 - "$work" <<'EOF'
import sys
log = open(sys.argv[1] + "/log.txt", encoding="utf-8").read()
problems = []
def check(ok, what):
    if not ok:
        problems.append(what)
check("activated Install=off bar=0 Reset=on" in log, "Reset offered after reading Value.dat 1")
check("cannot press Install" in log, "Install refused while the mod is on")
check('box caption="ZLMR 2004" text="ZLMR wyłączony. Aby uruchomic go ponownie wcisnij Install!"' in log,
      "closing message of Reset")
check("after Reset Install=on bar=0 Reset=off" in log, "only Install offered afterwards")
for p in problems:
    print("FAILED:", p)
sys.exit(1 if problems else 0)
EOF
same_as_before
echo "reset: folder as it was before Install"

# refused WHAT: Install ran into something it cannot get past. After the error box the folder is as before, Value.dat
# still says 0, only Install is offered and the bar is empty.
refused() {
  grep -q "after Install Install=on bar=0 Reset=off" "$work/log.txt" ||
    { echo "FAILED: buttons or bar after the refused Install ($1)" >&2; exit 1; }
  if grep -q 'ZLMR włączony' "$work/log.txt"; then
    echo "FAILED: closing message after the refused Install ($1)" >&2
    exit 1
  fi
  same_as_before || { echo "FAILED: folder changed by the refused Install ($1)" >&2; exit 1; }
  echo "$1: error box, nothing changed"
}

# A write-protected state file: nothing moves.
chmod a-w "$game/Value.dat"
run Install
grep -q 'box caption="ZLMR 2004" text="Cannot create file "Value.dat".' "$work/log.txt" ||
  { echo "FAILED: no error box for the write-protected Value.dat" >&2; exit 1; }
refused "write-protected state file"
chmod u+w "$game/Value.dat"

# A folder where Install would keep a game file: Install stops there and puts back what it had moved.
mkdir "$game/data/gui/team/k76.big" "$work/before/data/gui/team/k76.big"
run Install
tr '\n' '|' < "$work/log.txt" | grep -qF '|.\data\gui\team\76.big|do|.\data\gui\team\k76.big:|nazwa jest już zajęta.|' ||
  { echo "FAILED: no error box naming the taken name" >&2; exit 1; }
refused "backup name taken by a folder"
echo "modswitch.exe smoke test passed"
