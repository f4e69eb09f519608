#!/usr/bin/env bash
# Start-up time: from launch to the first frame shown, vnplayer on the demo beside a bare SDL
# program that opens the same window and presents one frame, in the same X server (Xvfb).
# usage: bench/startup.sh [BUILD_DIR] [RUNS] [OTHER_VNPLAYER]   (defaults: build, 11, none)
# Prints each program's median wall and processor time and vnplayer's ratio to the bare program;
# OTHER_VNPLAYER (say, a copy of an earlier build) is measured in the same runs on the same data.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-11}
other=${3:+$(realpath "$3")}

if [ -z "${VN_STARTUP_IN_XVFB:-}" ]; then
    exec env VN_STARTUP_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build" "$runs" ${other:+"$other"}
fi

player="$build/bin/vnplayer"
bare="$build/bench/bench_bare_window"
for program in "$player" "$bare" ${other:+"$other"}; do
    [ -x "$program" ] || { echo "startup.sh: $program is not built" >&2; exit 1; }
done
# Sound through SDL's dummy driver unless the caller names one: the machines this runs on often
# have no sound card, and then the game would stop at its sound start.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
saves=$(mktemp -d)
trap 'rm -rf "$saves"' EXIT

# One run: "WALL_MS CPU_MS". Wall runs from just before the launch to the time the program
# stamped on its first present (the shell's own fork and exec are in both programs' figures).
measure() {
    local start line stamp cpu
    start=$EPOCHREALTIME
    line=$("$@" 2>&1 >/dev/null | grep -m1 'first frame shown at') || true
    if [ -z "$line" ]; then
        echo "startup.sh: no first frame from $1" >&2
        exit 1
    fi
    stamp=$(sed -E 's/.* at ([0-9.]+),.*/\1/' <<<"$line")
    cpu=$(sed -E 's/.*after ([0-9.]+) ms of processor time.*/\1/' <<<"$line")
    awk -v s="$start" -v e="$stamp" -v c="$cpu" 'BEGIN { printf "%.1f %.1f\n", (e - s) * 1000, c }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$saves/player" && : >"$saves/bare" && : >"$saves/other"
# Alternate the two so that a change in the machine's load falls on both alike.
for ((i = 0; i < runs; ++i)); do
    measure "$bare" >>"$saves/bare"
    measure "$player" --data "$build/demo" --save-dir "$saves/run" --window --startup-time >>"$saves/player"
    if [ -n "$other" ]; then
        measure "$other" --data "$build/demo" --save-dir "$saves/run" --window --startup-time >>"$saves/other"
    fi
done

bareWall=$(cut -d' ' -f1 "$saves/bare" | median)
bareCpu=$(cut -d' ' -f2 "$saves/bare" | median)
row() {  # NAME FILE: the medians and their ratios to the bare program's
    local wall cpu
    wall=$(cut -d' ' -f1 "$2" | median)
    cpu=$(cut -d' ' -f2 "$2" | median)
    awk -v n="$1" -v w="$wall" -v c="$cpu" -v bw="$bareWall" -v bc="$bareCpu" \
        'BEGIN { printf "%-22s %8.1f %10.1f %8.2f %8.2f\n", n, w, c, w / bw, c / bc }'
}
printf '%-22s %8s %10s %8s %8s\n' "median of $runs runs, ms" wall processor "wall x" "cpu x"
row "bare SDL window" "$saves/bare"
row "vnplayer (demo)" "$saves/player"
[ -z "$other" ] || row "$(basename "$(dirname "$other")")/$(basename "$other")" "$saves/other"
