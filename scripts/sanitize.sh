#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers.
#   scripts/sanitize.sh asan [CTEST_REGEX]   the whole suite (or the tests matching the regex) under
#                                            AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   scripts/sanitize.sh tsan [GTEST_FILTER]  the threaded parts (sound feeder, clock and timers, speech
#                                            worker, the game's use of them) under ThreadSanitizer, in build-tsan/
#   scripts/sanitize.sh tsan-play [FRAMES]   vnplayer itself under ThreadSanitizer in a real window (on
#                                            $DISPLAY, else a private Xvfb) and in real time, so that the
#                                            sound output's own thread pulls from the feeder: the title,
#                                            then the first page with its music, FRAMES frames each (3000)
# JOBS (default 2) sets the build and test parallelism; extra CMake arguments go in CMAKE_ARGS
# (for example CMAKE_ARGS="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache").
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-}
jobs=${JOBS:-2}
read -r -a extra <<<"${CMAKE_ARGS:-}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

case "$kind" in
asan)
    cmake --preset asan "${extra[@]}"
    cmake --build build-asan -j"$jobs"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    # The fontconfig cache the program keeps is suppressed as a leak; without this the statistics of
    # that suppression would be printed on the standard error the tests compare.
    export LSAN_OPTIONS=${LSAN_OPTIONS:-print_suppressions=0}
    args=(--test-dir build-asan --output-on-failure -j"$jobs" --timeout 1800)
    if [[ -n "${2:-}" ]]; then args+=(-R "$2"); fi
    ctest "${args[@]}"
    ;;
tsan)
    # Only the programs with threads of their own are built: the rest of the suite has none.
    programs=(test_sound test_platform test_game)
    cmake --preset tsan "${extra[@]}"
    cmake --build build-tsan -j"$jobs" --target "${programs[@]}" soundcapture
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
    filter=${2:--RealWindow*}
    status=0
    for program in "${programs[@]}"; do
        echo "== $program"
        # Each runs in its own test folder, as ctest runs it.
        (cd "build-tsan/tests/${program#test_}" && VN_BIN_DIR="$OLDPWD/build-tsan/bin" \
            "$OLDPWD/build-tsan/bin/$program" --gtest_filter="$filter" --gtest_brief=1) || status=1
    done
    exit $status
    ;;
tsan-play)
    frames=${2:-3000}
    cmake --preset tsan "${extra[@]}"
    cmake --build build-tsan -j"$jobs" --target vnplayer demo_data
    # Mesa's software OpenGL (llvmpipe) behind SDL's renderer is not instrumented; its own locking
    # shows as races inside it. Nothing of this program is suppressed.
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-mesa.supp}
    unset SDL_VIDEODRIVER
    xvfb=""
    if [[ -z "${DISPLAY:-}" ]]; then
        command -v Xvfb >/dev/null || { echo "sanitize.sh: tsan-play needs \$DISPLAY or Xvfb" >&2; exit 2; }
        export DISPLAY=:$((90 + RANDOM % 100))
        Xvfb "$DISPLAY" -screen 0 1024x768x24 >/dev/null 2>&1 &
        xvfb=$!
        trap 'kill $xvfb 2>/dev/null' EXIT
        sleep 2
    fi
    saves=$(mktemp -d)
    status=0
    for start in title 1n; do
        echo "== vnplayer, $frames frames from the $start"
        args=(--window --data build-tsan/demo --frames "$frames" --save-dir "$saves")
        [[ $start == title ]] || args+=(--start "$start")
        build-tsan/bin/vnplayer "${args[@]}" || status=1
    done
    rm -rf "$saves"
    exit $status
    ;;
*)
    echo "usage: scripts/sanitize.sh asan [CTEST_REGEX] | tsan [GTEST_FILTER] | tsan-play [FRAMES]" >&2
    exit 2
    ;;
esac
