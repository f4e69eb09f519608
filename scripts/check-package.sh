#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it as a distribution would: its
# control fields (version, section, Depends from the linked libraries, Recommends from the movie
# module and the libraries loaded by name), its contents against the install table, stripped
# programs without build paths or an RPATH into the build, compressed man pages, the copyright
# file and changelog, lintian (no errors), appstreamcli validate, desktop-file-validate, and one
# version everywhere: project, package, changelog, metadata release and vnplayer --version.
# Usage: scripts/check-package.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(cd "${1:-build}" && pwd)
for tool in dpkg-deb lintian appstreamcli desktop-file-validate readelf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-package: $tool is missing (scripts/install-deps.sh installs dpkg-dev, lintian, appstream, desktop-file-utils)" >&2
    exit 1
  fi
done
fail() { echo "check-package: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scripts/package.sh "$build" >"$work/package.out" || fail "scripts/package.sh failed: $(cat "$work/package.out")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/vnplayer_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb"
field() { dpkg-deb --field "$deb" "$1"; }

# Control fields.
[ "$(field Package)" = vnplayer ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ "$(dpkg-deb --field "$deb" Description | wc -l)" -ge 5 ] || fail "the description has no long text"
depends=$(field Depends)
recommends=$(field Recommends)
names() { tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' | grep .; }
grep -qx 'fonts-wqy-zenhei' <(names <<<"$depends") || fail "Depends lacks a Chinese font: $depends"

# The package files.
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb --contents "$deb" >"$work/contents"
libdir=$(find "$root/usr/lib" -name Lumenfold_patch.so -printf '%h\n')
[ -n "$libdir" ] || fail "no Lumenfold_patch.so"
# The package of the library a program loads under NAME on this system.
owner() {
  local path
  path=$(/sbin/ldconfig -p | sed -n "s/^[[:space:]]*$1 (.*) => //p" | head -n 1)
  [ -n "$path" ] || fail "$1 is not installed here"
  # dpkg knows a file by the path its package ships, with or without /usr (/lib links to
  # /usr/lib), and maybe only by the file a link names.
  local real
  real=$(readlink -f "$path")
  { dpkg-query -S "${path#/usr}" "/usr${path#/usr}" "${real#/usr}" "/usr${real#/usr}" 2>/dev/null || true; } |
    sed 's/[:,].*//' | head -n 1 | grep . || fail "no package holds $path"
}
# Every library a program or the patch library links is a Depends; the movie module's are
# Recommends and not Depends, so the game installs without FFmpeg.
linked=$(for elf in "$root"/usr/bin/* "$root"/usr/games/* "$libdir/Lumenfold_patch.so" "$libdir/libutility.so"; do
  readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
done | sort -u)
for needed in $linked; do
  [ -e "$libdir/$needed" ] && continue
  package=$(owner "$needed")
  grep -qx "$package" <(names <<<"$depends") || fail "$needed ($package) is linked but not in Depends: $depends"
done
for needed in $(readelf -d "$libdir/vn_movie_ffmpeg.so" | sed -n 's/.*(NEEDED).*\[\(libav.*\|libsw.*\)\]/\1/p'); do
  package=$(owner "$needed")
  grep -qx "$package" <(names <<<"$recommends") || fail "the movie module's $needed ($package) is not recommended: $recommends"
  grep -qx "$package" <(names <<<"$depends") && fail "the movie module's $needed ($package) is a Depends: $depends"
done
speech=$(sed -n 's/.*kLibraryFile = "\(.*\)";/\1/p' "$source_dir/platform/speech.cpp")
[ -n "$speech" ] || fail "platform/speech.cpp names no library"
package=$(owner "$speech")
grep -qx "$package" <(names <<<"$recommends") || fail "$speech ($package) is not recommended: $recommends"

# Everything the README's install table lists, plus the package's own files.
# The game in /usr/games, as Debian wants games; the tools in /usr/bin.
programs=(vnplayer arctool unpacker packer scbinsert scbtool scbpo patchrun vnlint)
for program in "${programs[@]}"; do
  folder=bin
  [ "$program" = vnplayer ] && folder=games
  [ -x "$root/usr/$folder/$program" ] || fail "usr/$folder/$program is missing"
  [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "usr/share/man/man1/$program.1.gz is missing"
done
for file in "$libdir"/{Lumenfold_patch.so,libutility.so,vn_movie_ffmpeg.so} \
    "$root"/usr/share/vnplayer/demo/{system.bin,sound2.bin,data.bin,all.mpg} \
    "$root"/usr/share/applications/vnplayer.desktop "$root"/usr/share/icons/hicolor/scalable/apps/vnplayer.svg \
    "$root"/usr/share/metainfo/org.vnplayer.vnplayer.metainfo.xml \
    "$root"/usr/share/vnplayer/screenshots/{title.png,story.png} \
    "$root"/usr/share/doc/vnplayer/{copyright,changelog.gz}; do
  [ -s "$file" ] || fail "${file#"$root"/} is missing or empty"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/usr/share/doc/vnplayer/copyright" ||
  fail "the copyright file is not machine-readable"
stray=$(find "$root/usr/share/man" -type f ! -name '*.gz')
[ -z "$stray" ] || fail "man pages not compressed: $stray"
grep -E '^[^ ]+ root/root ' -v "$work/contents" | grep . && fail "files not owned by root"

# Nothing from the build: no build or source path in any file, no RPATH but $ORIGIN, stripped.
leaks=$(grep -rlF -e "$build" -e "$source_dir" "$root" || true)
[ -z "$leaks" ] || fail "build paths in: $leaks"
while IFS= read -r elf; do
  name=${elf#"$root"/}
  paths=$(readelf -d "$elf" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  [ -z "$paths" ] || [ "$paths" = '$ORIGIN' ] || fail "$name searches $paths"
  readelf -S "$elf" | grep -qE '\.(symtab|debug_info)\b' && fail "$name is not stripped"
done < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print)

# One version everywhere.
changelog_version=$(zcat "$root/usr/share/doc/vnplayer/changelog.gz" | sed -n '1s/^vnplayer (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog's latest entry is '$changelog_version', not $version"
metainfo=$root/usr/share/metainfo/org.vnplayer.vnplayer.metainfo.xml
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "the metadata has no release $version"
env -u VNPLAYER_DATA "$root/usr/games/vnplayer" --version | grep -qF "$version" || fail "vnplayer --version does not print $version"
# Every tool answers --version with the same version, and every man page names it.
for program in "${programs[@]}"; do
  [ "$program" = vnplayer ] && continue
  answer=$(cd "$work" && "$root/usr/bin/$program" --version 2>&1) || fail "$program --version failed: $answer"
  grep -qF "$version" <<<"$answer" || fail "$program --version prints '$answer', not $version"
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  zcat "$page" | grep -m1 '^\.TH' | grep -qF "\"vnplayer $version\"" || fail "$(basename "$page") does not name version $version"
done
for program in "${programs[@]}"; do
  grep -q "<binary>$program</binary>" "$metainfo" || fail "the metadata does not provide $program"
done

# The distribution's own checkers.
appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 || fail "appstreamcli validate: $(cat "$work/appstream")"
desktop-file-validate "$root/usr/share/applications/vnplayer.desktop" || fail "desktop-file-validate rejected the entry"
# lintian exits non-zero on an error tag or when it cannot check; its warnings are printed.
lintian_status=0
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
cat "$work/lintian"
[ "$lintian_status" -eq 0 ] && ! grep -q '^E: ' "$work/lintian" || fail "lintian reports errors (status $lintian_status)"

# The source tarball, from a checkout: the committed tree under vnplayer-<version>/, no build.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  tarball=$build/vnplayer-$version.tar.gz
  tar -tzf "$tarball" >"$work/source" || fail "no source tarball"
  for file in CMakeLists.txt CHANGELOG.md README.md scripts/run.sh scripts/test.sh packaging/copyright; do
    grep -qx "vnplayer-$version/$file" "$work/source" || fail "the source tarball lacks $file"
  done
  grep -q "^vnplayer-$version/build/" "$work/source" && fail "the source tarball holds a build folder"
fi
echo "check-package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) is complete and clean"
