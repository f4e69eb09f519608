#!/usr/bin/env bash
# Random play over many seeds: vnplayer --monkey SEED --frames N for each seed, each in a fresh save
# folder, and a summary of the figures.
#   scripts/monkey.sh [--asan] [--seeds FIRST..LAST] [--frames N] [--out DIR]
#     --asan          build and run the asan preset's vnplayer (AddressSanitizer and
#                     UndefinedBehaviorSanitizer, in build-asan/) instead of build/'s
#     --seeds A..B    the seeds, default 1..10
#     --frames N      frames per seed, default 216000 (one hour of game time at 60 frames a second)
#     --out DIR       the logs and save folders, default build/monkey (build-asan/monkey with --asan)
# JOBS (default 1) seeds run at once; extra CMake arguments for --asan go in CMAKE_ARGS; VNPLAYER
# names another vnplayer to run (an installed one; a copy moved away from its folder plays without
# the movie module it finds beside itself).
# Exit status 0 when every seed passed; the failing seeds are listed.
set -euo pipefail
cd "$(dirname "$0")/.."

asan=0
first=1
last=10
frames=216000
out=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --asan) asan=1 ;;
    --seeds)
        first=${2%%..*}
        last=${2##*..}
        shift
        ;;
    --frames)
        frames=$2
        shift
        ;;
    --out)
        out=$2
        shift
        ;;
    *)
        sed -n '2,12p' "$0" >&2
        exit 2
        ;;
    esac
    shift
done

if [[ $asan == 1 ]]; then
    read -r -a extra <<<"${CMAKE_ARGS:-}"
    cmake --preset asan "${extra[@]}"
    cmake --build build-asan -j"${JOBS:-2}" --target vnplayer demo_data
    build=build-asan
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-print_suppressions=0}
else
    build=build
fi
program=${VNPLAYER:-$PWD/$build/bin/vnplayer}
data="$PWD/$build/demo"
out=${out:-$build/monkey}
mkdir -p "$out"
out=$(cd "$out" && pwd)
[[ -x $program && -f $data/system.bin ]] || { echo "monkey.sh: build $build first (vnplayer and the demo)" >&2; exit 2; }

run_seed() {
    local seed=$1
    rm -rf "$out/saves-$seed"
    mkdir -p "$out/saves-$seed"
    if "$program" --monkey "$seed" --frames "$frames" --data "$data" --save-dir "$out/saves-$seed" \
        >"$out/seed-$seed.log" 2>"$out/seed-$seed.err"; then
        echo "seed $seed: ok"
    else
        echo "seed $seed: FAILED (exit $?; see $out/seed-$seed.err)"
    fi
}

jobs=${JOBS:-1}
for ((seed = first; seed <= last; seed++)); do
    while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
    run_seed "$seed" &
done
wait

# The summary: frames, game time, screens reached, peak resident size, heap growth, files checked.
failed=()
total=0
for ((seed = first; seed <= last; seed++)); do
    log="$out/seed-$seed.log"
    if ! grep -q '^monkey: ok$' "$log" 2>/dev/null; then failed+=("$seed"); fi
    played=$(sed -n 's/^monkey: seed [0-9]*, \([0-9]*\) frames.*/\1/p' "$log" 2>/dev/null || true)
    total=$((total + ${played:-0}))
done
echo "== seeds $first..$last, $frames frames each${asan:+ ($build)}"
grep -h '^monkey: screens reached' "$out"/seed-*.log 2>/dev/null | tr ',' '\n' | sed 's/^monkey: screens reached: //; s/^ //' |
    sort | uniq -c | sed 's/^/   seeds reaching /' || true
peak=$(sed -n 's/.*peak resident \([0-9]*\) kB/\1/p' "$out"/seed-*.log 2>/dev/null | sort -n | tail -1)
growth=$(sed -n 's/.*heap [0-9]* kB, then at most [0-9]* kB (\([-+0-9.]*\)%).*/\1/p' "$out"/seed-*.log 2>/dev/null | sort -g | tail -1)
compared=$(grep -l '^monkey: memory between runs' "$out"/seed-*.log 2>/dev/null | wc -l)
checked=$(sed -n 's/^monkey: save files read back whole: \([0-9]*\) system.sav, \([0-9]*\) slots/\1 \2/p' "$out"/seed-*.log |
    awk '{s += $1; t += $2} END {print s " system.sav, " t " slots"}')
echo "frames played: $total ($((total / 216000)) h $((total / 3600 % 60)) min of game time)"
echo "peak resident size: ${peak:-?} kB"
echo "heap between runs compared in $compared seeds, the most it grew: ${growth:-?}%"
echo "save files read back whole: $checked"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "failed seeds: ${failed[*]}"
    exit 1
fi
echo "every seed passed"
