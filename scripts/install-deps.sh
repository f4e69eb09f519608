#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, test, benchmark and fuzz the project.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++-12 cmake ninja-build pkg-config git
  clang libclang-rt-14-dev llvm
  # libraries the engine and tools link
  libsdl2-dev libpng-dev zlib1g-dev libogg-dev libvorbis-dev
  libfreetype-dev libfontconfig-dev fonts-wqy-zenhei
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libespeak-ng-dev espeak-ng-data
  # tests and benchmarks (gettext: scbpo's catalogues are checked with msgfmt and msgmerge)
  googletest libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev gettext
  # making and checking test media, real-window runs
  ffmpeg vorbis-tools xvfb xauth
  # checking the installed tree: man pages and the desktop entry
  man-db groff-base desktop-file-utils
  # the Debian package: dpkg-shlibdeps, and its checkers
  dpkg-dev lintian appstream
)

# --check: succeed only when every package is already installed.
if [ "${1:-}" = "--check" ]; then
  dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -vq '^install ok installed$' && exit 1
  [ "$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | wc -l)" -eq "${#packages[@]}" ] || exit 1
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${packages[@]}"
