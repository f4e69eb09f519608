#!/usr/bin/env bash
# Sets up, builds and runs every test: the real-window tests on a virtual X server, then the whole
# suite headless, the installed tree among it (its summary is the last thing printed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

# The real window: a private X server per run (-a picks a free display number).
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xauth >/dev/null 2>&1; then
  scripts/install-deps.sh
fi
for program in test_platform test_app; do
  xvfb-run -a -s "-screen 0 1920x1600x24" env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy VN_REAL_DISPLAY=1 \
    build/bin/$program --gtest_filter='RealWindow*:IdleWait*'
done

# The suite includes install_tree: scripts/check-install.sh installs the build into a temporary
# prefix and checks the installed programs, man pages, desktop entry and demo.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
ctest --test-dir build --output-on-failure -j2
