#!/usr/bin/env bash
# Processor time of vnplayer in a real window (under Xvfb) over a span of wall time, as a fraction
# of one core, on two screens:
#   page:  the demo's first page, all text shown, waiting for a click, with its music playing
#   title: the title menu, standing still apart from its falling snow
#
# usage: bench/idle_cpu.sh [BUILD_DIR]      (default: build)
# Environment: MEASURE_SECONDS (10), SETTLE_SECONDS (8: start-up, fade-in and typing first),
#              CASES ("page title").
# The sound goes to SDL's disk driver writing to /dev/null, which takes samples at the real rate,
# so the music's feeder threads work as they would on a sound card.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
vnplayer=$(realpath "$build/bin/vnplayer")
data=$(realpath "$build/demo")
measure=${MEASURE_SECONDS:-10}
settle=${SETTLE_SECONDS:-8}
cases=${CASES:-page title}
for tool in xvfb-run Xvfb; do
  command -v "$tool" >/dev/null || { echo "idle_cpu.sh: $tool is missing (apt-get install xvfb)" >&2; exit 2; }
done
[ -x "$vnplayer" ] && [ -e "$data/system.bin" ] || { echo "idle_cpu.sh: build vnplayer and the demo first" >&2; exit 2; }

# Runs one case inside the X server and prints "CASE FRACTION".
measure_case() {
  local name=$1; shift
  local saves
  saves=$(mktemp -d)
  xvfb-run -a -s "-screen 0 1280x800x24" env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    bash -c '
      name=$1 measure=$2 settle=$3; shift 3
      "$@" >/dev/null 2>&1 &
      pid=$!
      ticks() { awk "{print \$14 + \$15}" "/proc/$pid/stat"; }
      sleep "$settle"
      kill -0 "$pid" 2>/dev/null || { echo "$name: vnplayer ended early" >&2; exit 1; }
      t0=$(ticks); w0=$(date +%s.%N)
      sleep "$measure"
      t1=$(ticks); w1=$(date +%s.%N)
      kill "$pid"; wait "$pid" 2>/dev/null || true
      awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v w0="$w0" -v w1="$w1" -v name="$name" \
        "BEGIN { printf \"%-6s %6.2f %% of one core (%.2f s of processor time in %.2f s)\n\", name, 100 * t / hz / (w1 - w0), t / hz, w1 - w0 }"
    ' _ "$name" "$measure" "$settle" "$vnplayer" --data "$data" --save-dir "$saves" --window "$@"
  rm -rf "$saves"
}

for c in $cases; do
  case $c in
    page) measure_case page --start 1n ;;
    title) measure_case title ;;
    *) echo "idle_cpu.sh: unknown case $c" >&2; exit 2 ;;
  esac
done
