#!/bin/sh
# A long fuzz campaign over every fuzz target, run by hand (ctest only runs each target for a few seconds).
#
#   scripts/fuzz-campaign.sh [--runs N] [--jobs J] [--build DIR] [--out DIR] [TARGET...]
#   scripts/fuzz-campaign.sh --stop [--out DIR]
#
# Each target (tests/fuzz/<name>_fuzz.cpp; all of them when none is named) runs N executions (default ten
# million) from its seeds in tests/fuzz/corpus/<name>, with tests/fuzz/dict/<name>.dict when the format has
# one. J targets run at once (default: the number of cores). A target runs in chunks of a million executions,
# each counted in OUT/<name>/executions when it ends; the grown corpus, the last chunk's log and any finding
# (crash-*, leak-*, timeout-*, oom-*) are kept there too (OUT defaults to BUILD/fuzz-campaign). A campaign cut
# short loses at most the chunks in progress: the next one goes on from the counts and the grown corpus until
# every target has N. At the end a table gives per target the executions, the coverage (edges and features)
# of the last chunk, the corpus size, the findings and the seconds spent; the exit status is 1 when anything
# was found. A finding is fixed in the code, and its input is kept as a regression case in the
# target's seeds (tests/fuzz/corpus/<name>/), with a unit test where it shows a fault.
# --stop ends a running campaign early (to free the machine for a benchmark, say) without losing work: each
# running target is interrupted, counts the executions it made, and no new one starts; the next campaign
# goes on from there.
set -eu

runs=10000000
jobs=$(nproc)
build=build
out=
stop=
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --stop) stop=1; shift ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --*) echo "fuzz-campaign: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
[ -n "$out" ] || out=$build/fuzz-campaign
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ -n "$stop" ]; then
    # libFuzzer prints its final stats on SIGINT, so each interrupted chunk is still counted.
    touch "$out/stop"
    pkill -INT -f -- "-artifact_prefix=$out/" || true
    echo "fuzz-campaign: stopping the campaign in $out" >&2
    exit 0
fi

if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(cd "$source_dir/tests/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')
fi

# total FILE COLUMN: the sum of a column of a target's executions file (0 when there is none yet).
total() {
    if [ -f "$1" ]; then awk -v c="$2" '{ n += $c } END { print n + 0 }' "$1"; else echo 0; fi
}

# run_one NAME: the target's executions in chunks of at most a million, each added to OUT/NAME/executions
# when it ends, until the total reaches $runs. A campaign cut short loses at most the chunk in progress; the
# next one goes on from the total and the grown corpus.
run_one() {
    name=$1
    dir=$out/$name
    mkdir -p "$dir/corpus"
    dict=
    [ -f "$source_dir/tests/fuzz/dict/$name.dict" ] && dict="-dict=$source_dir/tests/fuzz/dict/$name.dict"
    seeds=
    [ -d "$source_dir/tests/fuzz/corpus/$name" ] && seeds="$source_dir/tests/fuzz/corpus/$name"
    while [ ! -e "$out/stop" ]; do
        done_runs=$(total "$dir/executions" 1)
        [ "$done_runs" -lt "$runs" ] || break
        chunk=$((runs - done_runs))
        [ "$chunk" -le 1000000 ] || chunk=1000000
        start=$(date +%s)
        # A finding stops the chunk (its input is kept under OUT/<name>); fix it and run the campaign again.
        # New inputs go to the first folder only, so the seeds in the repo stay as they are.
        # shellcheck disable=SC2086
        "$build/tests/fuzz_$name" -runs="$chunk" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$dir/" $dict "$dir/corpus" $seeds >"$dir/log" 2>&1 || true
        executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
        [ -n "$executed" ] || break # stopped by a finding or a crash: nothing to add
        echo "$executed $(($(date +%s) - start))" >>"$dir/executions"
        [ "$executed" -ge "$chunk" ] || break
    done
    if [ -e "$out/stop" ]; then echo "fuzz-campaign: $name stopped" >&2; else echo "fuzz-campaign: $name done" >&2; fi
}

if [ "${FUZZ_CAMPAIGN_ONE:-}" != "" ]; then
    run_one "$FUZZ_CAMPAIGN_ONE"
    exit 0
fi

rm -f "$out/stop"
[ -f "$build/build.ninja" ] || cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# shellcheck disable=SC2046
cmake --build "$build" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

# At most $jobs targets at once: each runs in its own copy of this script.
export build out runs
for t in $targets; do echo "$t"; done |
    xargs -P "$jobs" -I '{}' env FUZZ_CAMPAIGN_ONE='{}' "$0" --runs "$runs" --build "$build" --out "$out"

found=0
printf '| target | executions | edges | features | corpus | findings | seconds |\n'
printf '|---|---:|---:|---:|---:|---:|---:|\n'
for t in $targets; do
    dir=$out/$t
    log=$dir/log
    execs=$(total "$dir/executions" 1)
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" 2>/dev/null | tail -n 1)
    edges=$(printf '%s' "$last" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
    features=$(printf '%s' "$last" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
    corpus=$(find "$dir/corpus" -type f 2>/dev/null | wc -l)
    findings=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l)
    [ "$findings" -eq 0 ] || found=1
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$t" "${execs:-?}" "${edges:-?}" "${features:-?}" "$corpus" \
        "$findings" "$(total "$dir/executions" 2)"
done
[ "$found" -eq 0 ] || echo "fuzz-campaign: findings under $out (crash-*, leak-*, timeout-*, oom-*)" >&2
exit "$found"
