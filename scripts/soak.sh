#!/bin/sh
# A soak, run by hand (not by ctest): the recorded playthrough of the first level replayed in a loop in one
# headless game for an hour, with the game's resident memory read every minute; then a shorter run of the
# sanitized build (korvane_san) the same way, whose every sanitizer report is listed.
#
#   scripts/soak.sh [--minutes M] [--san-minutes S] [--build DIR] [--out DIR] [--recording FILE]
#
# M minutes of the plain build (default 60) and S of korvane_san (default 10; 0 skips it). The recording
# (default tests/data/level1_playthrough.rec) replays with --loop: after its last frame it starts again, and the
# game plays on from wherever the pass before left it (menus, levels, game over, the score table), so an hour
# goes through the whole game many times over. Each run ends with SIGTERM, which must close the game through
# its normal tear-down (exit status 0). The log, the memory table and the sanitizer's output are kept in OUT
# (default BUILD/soak). Each minute's row names the level being played then. The warm-up lasts until every
# level has been played (the passes go on into levels 2 and 3 and their bosses, and each level loads what it
# shows the first time), or the first third of the run when some level never comes, and at least two
# minutes. After it, memory counts as flat when the largest resident size is within 2 % of the smallest.
# The exit status is 1 when memory was not flat, a run failed or a sanitizer reported anything.
set -eu

minutes=60
san_minutes=10
build=build
out=
source_dir=$(cd "$(dirname "$0")/.." && pwd)
recording=$source_dir/tests/data/level1_playthrough.rec
while [ $# -gt 0 ]; do
    case "$1" in
        --minutes) minutes=$2; shift 2 ;;
        --san-minutes) san_minutes=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --recording) recording=$2; shift 2 ;;
        -h|--help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "soak: unknown option $1" >&2; exit 2 ;;
    esac
done
[ -n "$out" ] || out=$build/soak
mkdir -p "$out"
out=$(cd "$out" && pwd)

targets=korvane
[ "$san_minutes" -gt 0 ] && targets="$targets korvane_san"
# shellcheck disable=SC2086
cmake --build "$build" --target $targets game

failed=0

# soak NAME PROGRAM MINUTES: one looped replay in a fresh copy of the game directory.
soak() {
    name=$1
    program=$2
    length=$3
    game=$out/$name-game
    rm -rf "$game"
    mkdir -p "$game"
    cp "$build/game/korvane.dat" "$game/"
    cp "$source_dir/content/Actions.cfg" "$game/"
    table=$out/$name-memory.txt
    : >"$table"
    # Line-buffered, so the level being played can be read from the output as it goes.
    stdbuf -oL "$program" --data "$game" --headless --fixed-dt 0.016666 --input "$recording" --loop \
        --log "$out/$name.log" >"$out/$name.out" 2>"$out/$name.err" &
    pid=$!
    echo "soak: $name runs for $length minutes (pid $pid)" >&2
    printf 'minute  resident KiB  passes  level\n' | tee -a "$table"
    minute=0
    while [ "$minute" -lt "$length" ]; do
        sleep 60
        minute=$((minute + 1))
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "soak: $name stopped by itself after $minute minutes" | tee -a "$table"
            break
        fi
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
        passes=$(($(grep -c 'The recording starts again' "$out/$name.log" || true) + 1))
        level=$(sed -n 's/^main: level \([0-9]*\) (.*started.*/\1/p' "$out/$name.out" | tail -n 1)
        printf '%6d  %12s  %6d  %5s\n' "$minute" "$rss" "$passes" "${level:--}" | tee -a "$table"
    done
    kill -TERM "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    echo "soak: $name exit status $status" | tee -a "$table"
    [ "$status" -eq 0 ] || failed=1
}

soak plain "$build/korvane" "$minutes"
echo "soak: what the plain run played:"
grep -E '^main: (level [0-9]+ \(|level [0-9]+ cleared|the boss .* appears|game over|victory)' "$out/plain.out" |
    sed 's/ (level[0-9]*\.lev)//' | uniq -c | sed 's/^/    /' || true
last_level=$(sed -n 's/^main: level \([0-9]*\) (.*started.*/\1/p' "$out/plain.out" | sort -n | tail -n 1)
# The first minute by which every level up to the highest the run reached had been played.
warm=$(awk -v top="${last_level:-0}" '$1 ~ /^[0-9]+$/ { if ($4 != "-") seen[$4] = 1; all = top > 0
           for (l = 1; l <= top; ++l) if (!(l in seen)) all = 0
           if (all) { print $1; exit } }' "$out/plain-memory.txt")
[ -n "$warm" ] || warm=$((minutes / 3))
[ "$warm" -ge 2 ] || warm=2
# After the warm-up, the spread of the resident size.
spread=$(awk -v warm="$warm" '$1 ~ /^[0-9]+$/ && $1 > warm { if (min == "" || $2 < min) min = $2; if ($2 > max) max = $2 }
              END { if (min == "") print "none"; else printf "%.2f %d %d\n", (max - min) * 100.0 / min, min, max }' \
    "$out/plain-memory.txt")
if [ "$spread" = none ]; then
    echo "soak: too short to judge the memory (give at least 3 minutes)"
else
    set -- $spread
    echo "soak: resident memory after minute $warm: $2-$3 KiB, a spread of $1 %"
    awk -v s="$1" 'BEGIN { exit !(s > 2.0) }' && { echo "soak: memory is NOT flat (over 2 %)"; failed=1; }
fi

if [ "$san_minutes" -gt 0 ]; then
    soak san "$build/korvane_san" "$san_minutes"
    reports=$(grep -cE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: [A-Za-z]*Sanitizer' \
        "$out/san.err" || true)
    echo "soak: korvane_san: $reports sanitizer report lines (in $out/san.err)"
    if [ "$reports" -gt 0 ]; then
        grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: [A-Za-z]*Sanitizer' "$out/san.err" | head -20
        failed=1
    fi
fi
exit "$failed"
