#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks it as a user would meet it: the
# installed vnplayer's --help, every man page through man and groff with warnings on, the desktop
# entry, the icon, the patch library beside patchrun's reach, the installed vnplayer playing a
# few headless frames of the installed demo from another directory, and its movie frame, decoded by
# the movie module in lib/vnplayer, matching the build tree's.
# Usage: scripts/check-install.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for tool in man groff desktop-file-validate; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-install: $tool is missing (scripts/install-deps.sh installs man-db, groff-base, desktop-file-utils)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

fail() { echo "check-install: $*" >&2; exit 1; }

# Everything in its place.
programs=(vnplayer arctool unpacker packer scbinsert scbtool patchrun)
# Tools that joined later are checked when the build made them.
for later in vnlint scbpo; do
  [ -x "$build/bin/$later" ] && programs+=("$later")
done
for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program was not installed"
  [ -f "$prefix/share/man/man1/$program.1" ] || fail "share/man/man1/$program.1 was not installed"
done
libdir=$(find "$prefix" -name Lumenfold_patch.so -printf '%h\n' | head -n 1)
[ -n "$libdir" ] && [ -f "$libdir/libutility.so" ] || fail "the patch library and libutility.so were not installed together"
[ -f "$libdir/vn_movie_ffmpeg.so" ] || fail "the movie module was not installed beside the patch library"
for member in system.bin sound2.bin data.bin all.mpg; do
  [ -f "$prefix/share/vnplayer/demo/$member" ] || fail "share/vnplayer/demo/$member was not installed"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/vnplayer.svg" ] || fail "the icon was not installed"

# The installed vnplayer answers --help.
"$prefix/bin/vnplayer" --help | grep -q -- '--self-voicing' || fail "vnplayer --help does not describe --self-voicing"

# Every man page formats without a warning.
shopt -s nullglob
pages=("$prefix"/share/man/man1/*.1)
[ "${#pages[@]}" -ge "${#programs[@]}" ] || fail "only ${#pages[@]} man pages"
for page in "${pages[@]}"; do
  warnings=$( { MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1 )
  [ -z "$warnings" ] || fail "man -l $(basename "$page"): $warnings"
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff $(basename "$page"): $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q . || fail "man -l $(basename "$page") printed nothing"
done

# The desktop entry.
desktop=$prefix/share/applications/vnplayer.desktop
[ -f "$desktop" ] || fail "share/applications/vnplayer.desktop was not installed"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejected vnplayer.desktop"
grep -qx 'Icon=vnplayer' "$desktop" || fail "the desktop entry does not name the icon"

# The installed patchrun finds its library in the installed tree.
mkdir "$work/patch"
cp "$prefix/share/vnplayer/demo/data.bin" "$work/patch/"
(cd "$work/patch" && "$prefix/bin/arctool" cat data.bin 1n.scb >1n.scb && "$prefix/bin/patchrun" data.bin 1n.scb >/dev/null) ||
  fail "the installed patchrun could not patch"

# The installed vnplayer plays the installed demo from elsewhere, with a relative --save-dir and
# --screenshot taken from the directory it was started in.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && env -u VNPLAYER_DATA SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work/home" \
  XDG_CONFIG_HOME="$work/config" "$prefix/bin/vnplayer" --headless --virtual-time --frames 90 \
  --save-dir saves --screenshot 80:shot.png) || fail "the installed vnplayer did not play the demo"
[ -s "$work/elsewhere/shot.png" ] || fail "no screenshot from the installed vnplayer"
[ -f "$work/elsewhere/saves/system.sav" ] || fail "the installed vnplayer wrote no system.sav"
# The same with the data folder named relative to the current directory.
(cd "$prefix/share/vnplayer" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work/home" \
  XDG_CONFIG_HOME="$work/config" "$prefix/bin/vnplayer" --headless --virtual-time --frames 30 \
  --data demo --save-dir "$work/saves2") || fail "the installed vnplayer did not play --data demo"

# The movie: the installed vnplayer loads its movie module from lib/vnplayer and shows the same
# movie frame as the build tree's; without the module it says so on one line and plays on.
movie_shot() {  # PROGRAM OUT_DIR
  mkdir -p "$2"
  env -u VNPLAYER_DATA SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    "$1" --headless --virtual-time --data "$prefix/share/vnplayer/demo" --save-dir "$2/saves" \
    --input "$PWD/demo/play_second.input" --start 1n --frames 2080 --screenshot "2070:$2/movie.png" 2>"$2/err"
}
movie_shot "$build/bin/vnplayer" "$work/movie-build" || fail "the built vnplayer did not play the movie"
movie_shot "$prefix/bin/vnplayer" "$work/movie-installed" || fail "the installed vnplayer did not play the movie"
cmp -s "$work/movie-build/movie.png" "$work/movie-installed/movie.png" ||
  fail "the installed vnplayer's movie frame differs from the build tree's: $(cat "$work/movie-installed/err")"
mv "$libdir/vn_movie_ffmpeg.so" "$work/"
movie_shot "$prefix/bin/vnplayer" "$work/movie-missing" || fail "vnplayer without its movie module failed"
grep -q 'vn_movie_ffmpeg.so' "$work/movie-missing/err" || fail "vnplayer without its movie module did not say so"
cmp -s "$work/movie-build/movie.png" "$work/movie-missing/movie.png" && fail "a movie frame showed without the movie module"

echo "check-install: the installed tree under a temporary prefix is complete and works"
