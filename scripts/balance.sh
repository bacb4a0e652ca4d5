#!/bin/sh
# How hard each level is for a pilot who never aims: a table of tries by the machine pilot (korvane_pilot,
# built with the system tests), run by hand when the levels' enemies, bosses or weapons change.
#
#   scripts/balance.sh [--tries N] [--levels "1 2 3"] [--style weave|bottom] [--build DIR]
#
# Each try continues the demo game at a level (a Data/game.dat whose last level reached is that level), holds
# the fire button and flies the style's pattern number TRY with --seed TRY, headless at --fixed-dt 0.05, until
# the level is cleared, the game is over, or 6000 frames (five minutes of play) have passed. The pilot reacts
# to nothing, so a player who dodges does better: a level the pilot survives on most tries is gentle, one
# where it loses ships on every try is pressing. Prints a row per try (the hits taken, the ships lost - the
# last one included when the game is over -, whether the boss was seen, the end and the score) and a summary
# per level.
set -eu

tries=5
levels="1 2 3"
style=weave
build=build
while [ $# -gt 0 ]; do
    case "$1" in
        --tries) tries=$2; shift 2 ;;
        --levels) levels=$2; shift 2 ;;
        --style) style=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "balance: unknown argument $1" >&2; exit 2 ;;
    esac
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
game=$build/korvane
pilot=$build/tests/korvane_pilot
[ -x "$game" ] && [ -x "$pilot" ] && [ -f "$build/game/korvane.dat" ] || {
    echo "balance: build the game first: cmake --build $build --target play korvane_pilot" >&2
    exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=6000

printf '| level | try | hits | ships lost | boss | end | score | seconds played |\n'
printf '|---|---:|---:|---:|---|---|---:|---:|\n'
for level in $levels; do
    cleared=0
    over=0
    lost_total=0
    try=1
    while [ "$try" -le "$tries" ]; do
        dir=$work/$level-$try
        mkdir -p "$dir"
        cp "$build/game/korvane.dat" "$source_dir/content/Actions.cfg" "$dir/"
        "$pilot" "$level" "$style" "$try" "$frames" "$dir/pilot.rec" "$dir" >/dev/null
        # The game's own lines go to stdout; the run is ended as soon as the level's outcome is known.
        : >"$dir/out"
        stdbuf -oL "$game" --data "$dir" --headless --fixed-dt 0.05 --seed "$try" --input "$dir/pilot.rec" \
            --frames "$frames" >"$dir/out" 2>"$dir/err" &
        pid=$!
        while kill -0 "$pid" 2>/dev/null; do
            if grep -q -e "^main: level $level cleared" -e '^main: game over' -e '^main: victory' "$dir/out"; then
                kill -TERM "$pid" 2>/dev/null || true
                break
            fi
            sleep 1
        done
        wait "$pid" || true
        lost=$(grep -c -e '^main: a life lost' -e '^player: no lives left' "$dir/out" || true)
        hits=$(sed -n 's/^player: hit \([0-9]*\) times.*/\1/p' "$dir/out" | tail -n 1)
        boss=no
        grep -q '^main: the boss .* appears' "$dir/out" && boss=yes
        if grep -q "^main: level $level cleared" "$dir/out" || grep -q '^main: victory' "$dir/out"; then
            end=cleared
            cleared=$((cleared + 1))
        elif grep -q '^main: game over' "$dir/out"; then
            end="game over"
            over=$((over + 1))
        else
            end="time out"
        fi
        score=$(sed -n "s/^main: level $level cleared with \([0-9]*\).*/\1/p; s/^main: \(victory\|game over\) with \([0-9]*\).*/\2/p" \
            "$dir/out" | head -n 1)
        played=$(sed -n 's/^main: the end of .* after \([0-9.]*\) seconds.*/\1/p' "$dir/out" | tail -n 1)
        printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$level" "$try" "${hits:--}" "$lost" "$boss" "$end" "${score:--}" \
            "${played:--}"
        lost_total=$((lost_total + lost))
        try=$((try + 1))
    done
    printf 'level %s: cleared %s of %s tries, game over %s, %s ships lost in all\n' "$level" "$cleared" "$tries" \
        "$over" "$lost_total" >&2
done
