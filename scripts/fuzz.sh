#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build-fuzz/), runs each for a given time starting from its
# checked-in corpus fuzz/corpus/<name>/, and merges what it found back into that corpus with
# -merge=1, so that runs add up. Prints per target: executions, coverage (cov: edges, ft: features),
# seconds and crashes, and appends the same to fuzz/corpus/runs.tsv.
#
#   scripts/fuzz.sh [-t SECONDS] [--no-build] [--seed] [--no-merge] [TARGET...]
#
#   -t SECONDS   time per target (default 60)
#   --no-build   use the targets already in build-fuzz/
#   --seed       also start from the seed writers' output (always done for an empty corpus)
#   --no-merge   leave the checked-in corpus as it is (what was found stays in build-fuzz/fuzz-run/)
#   TARGET       fuzz_archive or archive; default every target in build-fuzz/fuzz/targets.txt
#
# Crash, leak, timeout and out-of-memory inputs go to build-fuzz/fuzz-run/<name>/artifacts/; the run's
# whole output to build-fuzz/fuzz-run/<name>/log. A dictionary fuzz/dict/<name>.dict is used when
# present; inputs in fuzz/regressions/<name>/ start the run but are never merged away. Environment:
# FUZZ_ARGS adds libFuzzer options to every run, CMAKE_ARGS to the configure step (for example
# -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=60
build=1
seed=0
merge=1
targets=()
while (($#)); do
    case "$1" in
    -t) seconds=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --seed) seed=1; shift ;;
    --no-merge) merge=0; shift ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("fuzz_${1#fuzz_}"); shift ;;
    esac
done
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: -t needs a number of seconds" >&2; exit 2; }

out=$root/build-fuzz
if ((build)); then
    read -r -a extra <<<"${CMAKE_ARGS:-}"
    cmake --preset fuzz "${extra[@]}" >/dev/null
    cmake --build --preset fuzz
fi
[[ -f $out/fuzz/targets.txt ]] || { echo "fuzz.sh: no build-fuzz/fuzz/targets.txt: build first" >&2; exit 1; }
if ((${#targets[@]} == 0)); then mapfile -t targets < <(grep -v '^$' "$out/fuzz/targets.txt"); fi
for target in "${targets[@]}"; do
    [[ -x $out/fuzz/$target ]] || { echo "fuzz.sh: no target $target" >&2; exit 2; }
done

# The seed writers' output, written once per call and only when some target needs it.
seeds=$out/fuzz-run/seeds
seeds_written=0
write_seeds() {
    ((seeds_written)) && return
    rm -rf "$seeds" && mkdir -p "$seeds"
    while read -r writer; do
        [[ -n $writer ]] && "$out/fuzz/$writer" "$seeds" >/dev/null
    done <"$out/fuzz/seed_writers.txt"
    seeds_written=1
}

# Per-target libFuzzer options beyond the shared ones.
target_options() {
    case "$1" in
    fuzz_ogg) echo "-max_len=65536" ;;
    fuzz_anb) echo "-max_len=8192" ;;
    fuzz_unpacker) echo "-max_len=16384 -close_fd_mask=2" ;;  # its error lines; reports still show
    esac
}

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
ledger=$root/fuzz/corpus/runs.tsv
mkdir -p "$root/fuzz/corpus"
[[ -f $ledger ]] || printf 'date\ttarget\tseconds\texecutions\tedges\tfeatures\tcrashes\tcorpus\n' >"$ledger"

rows=()
status=0
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    corpus=$root/fuzz/corpus/$name
    work=$out/fuzz-run/$name
    rm -rf "$work/new" "$work/merged" && mkdir -p "$corpus" "$work/new" "$work/artifacts"
    inputs=("$corpus")
    if ((seed)) || [[ -z $(ls -A "$corpus") ]]; then
        write_seeds
        [[ -d $seeds/$name ]] && inputs+=("$seeds/$name")
    fi
    # Inputs that once found a fault start the run too, but stay out of the merge: they live in
    # fuzz/regressions/ whether or not they add coverage.
    regressions=()
    [[ -d $root/fuzz/regressions/$name ]] && regressions=("$root/fuzz/regressions/$name")
    options=(-rss_limit_mb=2048 -timeout=25 -print_final_stats=1 -artifact_prefix="$work/artifacts/")
    [[ -f $root/fuzz/dict/$name.dict ]] && options+=(-dict="$root/fuzz/dict/$name.dict")
    read -r -a more <<<"$(target_options "$target") ${FUZZ_ARGS:-}"
    options+=("${more[@]}")
    crashes_before=$(find "$work/artifacts" -type f ! -name 'slow-unit-*' | wc -l)

    echo "== $target: ${seconds}s from $(ls -A "$corpus" | wc -l) inputs" >&2
    start=$(date +%s)
    # New inputs go to work/new; the checked-in corpus is only read until the merge.
    (cd "$work" && "$out/fuzz/$target" "${options[@]}" -max_total_time="$seconds" new "${inputs[@]}" "${regressions[@]}") >"$work/log" 2>&1 || true
    elapsed=$(($(date +%s) - start))

    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
    last=$(grep -E '^#[0-9]+.*(cov|ft):' "$work/log" | tail -1 || true)
    edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    crashes=$(($(find "$work/artifacts" -type f ! -name 'slow-unit-*' | wc -l) - crashes_before))
    if ((crashes > 0)); then
        status=1
        echo "   $target: $(grep -m1 -E '^==[0-9]+==ERROR|^SUMMARY|deadly signal|runtime error' "$work/log" || echo 'stopped')" >&2
    fi

    # Minimise the corpus and what was found into a fresh folder, then take it as the corpus.
    if ((merge)); then
        mkdir -p "$work/merged"
        if (cd "$work" && "$out/fuzz/$target" -rss_limit_mb=2048 -timeout=25 -artifact_prefix="$work/artifacts/" -merge=1 merged "${inputs[@]}" new) >"$work/merge.log" 2>&1 \
            && [[ -n $(ls -A "$work/merged") ]]; then
            find "$corpus" -mindepth 1 -delete
            cp "$work/merged"/* "$corpus"/
        else
            echo "   $target: the merge failed (see $work/merge.log); the corpus is unchanged" >&2
            status=1
        fi
    fi
    size=$(ls -A "$corpus" | wc -l)
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$target" "$elapsed" "${executions:-0}" \
        "${edges:-0}" "${features:-0}" "$crashes" "$size" >>"$ledger"
    rows+=("$(printf '%-22s %12s %8s %9s %7s %8s %7s' "$target" "${executions:-0}" "${edges:-0}" "${features:-0}" \
        "$elapsed" "$crashes" "$size")")
done

printf '%-22s %12s %8s %9s %7s %8s %7s\n' target executions edges features seconds crashes corpus
printf '%s\n' "${rows[@]}"
# Totals over every run recorded, towards the long runs (executions and seconds per target).
echo
echo "all runs so far (fuzz/corpus/runs.tsv):"
awk -F'\t' 'NR > 1 { runs[$2]++; secs[$2] += $3; execs[$2] += $4; crashes[$2] += $7 }
    END { for (t in runs) printf "%-22s %3d runs %12d executions %8d seconds %3d crashes\n", t, runs[t], execs[t], secs[t], crashes[t] }' \
    "$ledger" | sort
exit $status
