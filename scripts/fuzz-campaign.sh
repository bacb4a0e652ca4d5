#!/bin/sh
# A long fuzz campaign over every fuzz target, run by hand (ctest only runs each target for a few seconds).
#
#   scripts/fuzz-campaign.sh [--runs N] [--jobs J] [--build DIR] [--out DIR] [TARGET...]
#
# Each target (tests/fuzz/<name>_fuzz.cpp; all of them when none is named) runs N executions (default ten
# million) from its seeds in tests/fuzz/corpus/<name>, with tests/fuzz/dict/<name>.dict when the format has
# one. J targets run at once (default: the number of cores). The grown corpus, the log and any finding
# (crash-*, leak-*, timeout-*, oom-*) of a target are kept under OUT/<name> (default BUILD/fuzz-campaign), so
# a second campaign goes on from where the first stopped. At the end a table gives per target the executions,
# the coverage (edges and features), the corpus size, the findings and the time; the exit status is 1 when
# anything was found. A finding is fixed in the code, and its input is kept as a regression case in the
# target's seeds (tests/fuzz/corpus/<name>/), with a unit test where it shows a fault.
set -eu

runs=10000000
jobs=$(nproc)
build=build
out=
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --*) echo "fuzz-campaign: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
[ -n "$out" ] || out=$build/fuzz-campaign
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(cd "$source_dir/tests/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')
fi

[ -f "$build/build.ninja" ] || cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# shellcheck disable=SC2046
cmake --build "$build" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

run_one() {
    name=$1
    dir=$out/$name
    mkdir -p "$dir/corpus"
    dict=
    [ -f "$source_dir/tests/fuzz/dict/$name.dict" ] && dict="-dict=$source_dir/tests/fuzz/dict/$name.dict"
    seeds=
    [ -d "$source_dir/tests/fuzz/corpus/$name" ] && seeds="$source_dir/tests/fuzz/corpus/$name"
    start=$(date +%s)
    # -runs counts executions. A finding stops that target (its input is kept under OUT/<name>); fix it and
    # run the campaign again, which goes on from the grown corpus.
    # shellcheck disable=SC2086
    "$build/tests/fuzz_$name" -runs="$runs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$dir/" $dict "$dir/corpus" $seeds >"$dir/log" 2>&1 || true
    echo $(( $(date +%s) - start )) >"$dir/seconds"
    echo "fuzz-campaign: $name done" >&2
}

export build out runs source_dir
for t in $targets; do echo "$t"; done | {
    while read -r t; do
        # A small job pool: at most $jobs targets at once.
        while [ "$(jobs -p | wc -l)" -ge "$jobs" ]; do sleep 1; done
        run_one "$t" &
    done
    wait
}

found=0
printf '| target | executions | edges | features | corpus | findings | seconds |\n'
printf '|---|---:|---:|---:|---:|---:|---:|\n'
for t in $targets; do
    dir=$out/$t
    log=$dir/log
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1)
    edges=$(printf '%s' "$last" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
    features=$(printf '%s' "$last" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
    corpus=$(find "$dir/corpus" -type f | wc -l)
    findings=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l)
    [ "$findings" -eq 0 ] || found=1
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$t" "${execs:-?}" "${edges:-?}" "${features:-?}" "$corpus" \
        "$findings" "$(cat "$dir/seconds" 2>/dev/null || echo ?)"
done
[ "$found" -eq 0 ] || echo "fuzz-campaign: findings under $out (crash-*, leak-*, timeout-*, oom-*)" >&2
exit "$found"
