#!/usr/bin/env bash
# Sets up, builds and plays the demo game. With a display it opens the game in a window; without
# one it says so and plays the opening headless from the title (warning, call scene, logos, menu,
# the first lines of the story), writing screenshots whose paths it prints.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/vnplayer --window
fi
shots="$PWD/build/demo/shots"
rm -rf "$shots"
mkdir -p "$shots"
echo "No display found: playing the demo's opening headless and writing screenshots."
frames=(60 330 480 780 900 1090 1840)
args=()
for frame in "${frames[@]}"; do args+=(--screenshot "$frame:$shots/frame$frame.png"); done
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy build/bin/vnplayer --headless --virtual-time \
  --save-dir "$shots/saves" --input demo/title_save.input --frames 2300 "${args[@]}"
for frame in "${frames[@]}"; do
  if [ -f "$shots/frame$frame.png" ]; then echo "$shots/frame$frame.png"; fi
done
