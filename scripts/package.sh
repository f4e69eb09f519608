#!/usr/bin/env bash
# Builds the release files into the build folder: the Debian package vnplayer_<version>_<arch>.deb
# (CPack's DEB generator over the install tree, see the end of CMakeLists.txt) and, from a git
# checkout, the source tarball vnplayer-<version>.tar.gz of the committed tree (git archive).
# Usage: scripts/package.sh [BUILD_DIR]   (default: build; configured and built when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

for tool in cpack dpkg-shlibdeps dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package: $tool is missing (scripts/install-deps.sh installs cmake and dpkg-dev)" >&2
    exit 1
  fi
done
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" -j2
elif [ "$build" = build ]; then
  scripts/build.sh
else
  echo "package: $build is not a configured build folder" >&2
  exit 1
fi
build=$(cd "$build" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }

# The Debian package. CPack stages the install tree under _CPack_Packages and writes the .deb here.
deb="$build/vnplayer_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
(cd "$build" && cpack --config CPackConfig.cmake -G DEB -B "$build" >"$build/package.log" 2>&1) || {
  cat "$build/package.log" >&2
  echo "package: cpack failed" >&2
  exit 1
}
grep -E 'Depends:|Recommends:' "$build/package.log" | sed 's/^-- //'
[ -f "$deb" ] || { echo "package: cpack did not write $deb" >&2; exit 1; }
echo "$deb"

# The source tarball: what is committed, under vnplayer-<version>/.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "package: note: uncommitted changes are not in the source tarball" >&2
  fi
  tarball="$build/vnplayer-$version.tar.gz"
  git archive --format=tar.gz --prefix="vnplayer-$version/" -o "$tarball" HEAD
  echo "$tarball"
fi
