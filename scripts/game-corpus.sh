#!/usr/bin/env bash
# Fetches the game-data corpus of the benchmarks once (as root: apt-get
# download of Debian packages, unpacked with dpkg -x) and prints its folder:
#   kinds/<kind>.bin   one file per kind, its members concatenated
#   kinds/<kind>.list  the member files of that kind, one path a line
# The folder is $HOARDEX_GAME_CORPUS, by default build-bench/game-corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${HOARDEX_GAME_CORPUS:-$root/build-bench/game-corpus}
packages=(openttd-opensfx openttd-openmsx openttd-opengfx pingus-data freeciv-data openttd)

if [ ! -f "$dir/kinds/done" ]; then
  mkdir -p "$dir/debs" "$dir/tree" "$dir/kinds"
  missing=()
  for p in "${packages[@]}"; do
    compgen -G "$dir/debs/${p}_*.deb" >/dev/null || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    # apt-get download needs the package lists, which a fresh machine lacks.
    (cd "$dir/debs" && { apt-get download "${missing[@]}" >/dev/null 2>&1 ||
      { apt-get update -qq && apt-get download "${missing[@]}" >/dev/null; }; })
  fi
  for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir/tree"; done

  games="$dir/tree/usr/share/games"
  list() { sort >"$dir/kinds/$1.list"; }
  find "$games/openttd/baseset/opensfx" -name '*.cat' | list sound
  find "$games/pingus/data/music" "$games/openttd/baseset/openmsx" -type f \
    \( -name '*.it' -o -name '*.s3m' -o -name '*.mid' \) | list music
  find "$games/openttd/baseset/opengfx" -name '*.grf' | list sprites
  # Text: rulesets, tilesets and their sprite sheet lists (*.sp?c), levels, scripts.
  find "$games/freeciv" "$games/pingus" -type f \( -name '*.ruleset' -o -name '*.sp?c' -o -name '*.tilespec' \
    -o -name '*.pingus' -o -name '*.sprite' -o -name '*.xml' -o -name '*.lua' -o -name '*.levelset' \
    -o -name '*.serv' -o -name '*.worldmap' -o -name '*.story' -o -name '*.prefab' -o -name '*.font' \) | list text
  echo "$dir/tree/usr/games/openttd" | list exe
  for kind in sound music sprites text exe; do
    [ -s "$dir/kinds/$kind.list" ] || { echo "no $kind files in the corpus" >&2; exit 1; }
    xargs -d '\n' cat <"$dir/kinds/$kind.list" >"$dir/kinds/$kind.bin"
  done
  touch "$dir/kinds/done"
fi
echo "$dir"
