#!/bin/sh
# Feeds the tools and the game with real files from Debian's packages, as a modder would, run by hand (like the
# fuzz campaign; not by ctest).
#
#   scripts/real-files.sh [--build DIR] [--cache DIR] [--out DIR] [--per-package N] [--jobs J] [KIND...]
#   scripts/real-files.sh --one "ID<TAB>PACKAGE<TAB>KIND<TAB>PATH"   (one line of OUT/files.tsv again, ID its number)
#   scripts/real-files.sh --table                                    (the table of the runs so far)
#
# The packages in PACKAGES below are fetched with apt-get download into CACHE (default
# ${XDG_CACHE_HOME:-~/.cache}/korvane-real-files, kept between runs) and unpacked there. From each package
# at most N files of each extension are taken (default 12, spread evenly over its sorted list):
#   model  (.obj)                 korvane-mesh build and dump; then the game with it as level 1's rocks
#   image  (.png .jpg .bmp .tga .dds)
#                                 the game with it as level 1's sky texture
#   font   (.ttf .otf .otb .pcf .pcf.gz .bdf)
#                                 korvane-font build and dump; then the game with it as the menu and HUD font
#   sound  (.wav .ogg .oga .flac .mp3 .opus)
#                                 the game with it as the player's laser effect and as the music
# Every file also goes through the dump of korvane-mesh, -anim, -level and -sfx ("dumps"): each either
# prints it (korvane-sfx a WAVE) or refuses it in one line with exit 1.
# KINDs name the kinds to run (default: all). The game is BUILD/korvane_san (AddressSanitizer, UBSan and
# LeakSanitizer) replaying tests/data/level1_playthrough.rec headless for 300 frames in a copy of the demo's
# game directory with the archive unpacked; J runs at once (default: the number of cores).
# Each place a file is fed gives a row: file, package, where fed, result, and the line that says why:
#   works        it loaded, and nothing the checks below look at went wrong
#   clear error  a tool exits 1 with a line on standard error, or the game logs a line that names the file
#   wrong        an error line that names no file; or it loaded without a word, but a reference reader (sox,
#                ImageMagick's identify) refuses the file, a font came out flat, or a model left level 1
#                looking as if it held no rocks
#   crash        a signal, a sanitizer report, or an exit status the run should not have
#   hang         a run that did not end within 120 s
# The table is printed and kept in OUT/table.tsv (OUT defaults to BUILD/real-files, with each run's files
# under OUT/runs: only those of the files with a wrong, crash or hang row are kept, all of them with
# REAL_FILES_KEEP=1 in the environment); the exit status is 1 when any row is wrong, crash or hang.
set -eu

build=build
cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvane-real-files
out=
per_package=12
jobs=$(nproc)
one=
table_only=
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --cache) cache=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --per-package) per_package=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --one) one=1; shift ;;
        --table) table_only=1; shift ;;
        -h|--help) sed -n '2,34p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --*) echo "real-files: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
[ -n "$one" ] || kinds=${*:-model image font sound}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
[ -n "$out" ] || out=$build/real-files
mkdir -p "$out" "$cache/debs" "$cache/files"
out=$(cd "$out" && pwd)
cache=$(cd "$cache" && pwd)

# Packages that ship models, images, fonts and sounds of the kinds above.
PACKAGES="
assimp-testmodels glmark2-data minetest-data
chromium-bsu-data frozen-bubble-data pingus-data neverball-data
fonts-dejavu-core fonts-liberation2 fonts-terminus-otb xfonts-base fonts-noto-color-emoji
sound-theme-freedesktop yaru-theme-sound oxygen-sounds gnome-audio sound-icons
"
# The reference readers the checks compare with.
TOOLS="sox libsox-fmt-all imagemagick"

recording=$source_dir/tests/data/level1_playthrough.rec
frames=300

# run_game DIR: the sanitized game over DIR; its status, standard error and log stay in DIR.
run_game() {
    set +e
    timeout -k 5 120 "$build/korvane_san" --headless --data "$1" --fixed-dt 0.016666 --input "$recording" \
        --frames $frames --log "$1/log.txt" --screenshot "$1/shot.png@$((frames - 1))" \
        --audio-capture "$1/capture.wav" > "$1/stdout.txt" 2> "$1/stderr.txt"
    echo $? > "$1/status"
    set -e
}

# A copy of the base directory whose files are links, so a run replaces a file by removing it first.
fresh_dir() {
    rm -rf "$1"
    cp -al "$base" "$1"
}

# verdict DIR NAMES ERRORS: the game's result for a file fed under the names NAMES (words, separated by
# blanks, one of which a line about the file holds) and read by the code whose error lines ERRORS matches
# (an extended regular expression). One error line more than the run without the file has, while no line
# names the file, is an error nobody can place: "wrong".
# Prints "result<TAB>detail".
verdict() {
    status=$(cat "$1/status")
    report=$(grep -m 1 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: ' "$1/stderr.txt" || true)
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        printf 'hang\tno end within 120 s\n'
    elif [ -n "$report" ]; then
        printf 'crash\t%s\n' "$report"
    elif [ "$status" != 0 ]; then
        printf 'crash\texit status %s: %s\n' "$status" "$(tail -n 1 "$1/stderr.txt")"
    else
        line=""
        for name in $2; do
            [ -n "$line" ] || line=$(grep -v -F -e 'Data\Scripts\' "$1/log.txt" | grep -i -m 1 -F -e "$name" || true)
        done
        grep -E "$3" "$empty/log.txt" > "$1/errors-before.txt" || true
        extra=$(grep -E "$3" "$1/log.txt" | grep -v -x -F -f "$1/errors-before.txt" | head -n 1 || true)
        if [ -n "$line" ]; then
            printf 'clear error\t%s\n' "$line"
        elif [ -n "$extra" ]; then
            printf 'wrong\tan error names no file: %s\n' "$(awk -v e="$extra" 'on && /^\[/ { exit } on { printf " %s", $0 } $0 == e { on = 1; printf "%s", $0 }' "$1/log.txt")"
        else
            printf 'works\t\n'
        fi
    fi
}

# feed ID PACKAGE KIND PATH: every row of one file, into OUT/runs/ID/rows.tsv.
feed() {
    id=$1; p=$2; kind=$3; f=$4
    src=$cache/files/$p/$f
    dir=$out/runs/$id
    fresh_dir "$dir"
    rows=$dir/rows.tsv
    : > "$rows"
    ext=$(echo "$f" | sed -n 's/.*\.\([A-Za-z0-9]*\)$/\1/p' | tr 'A-Z' 'a-z')
    row() { printf '%s\t%s\t%s\t%s\t%s\n' "$f" "$p" "$1" "$2" "$3" | tr -d '\r' >> "$rows"; }
    # Every dump over every file: each prints the file or refuses it in one line with exit 1. Only
    # korvane-sfx reads a WAVE (of any kind); for the others any file here is of another kind.
    dumps=""
    for tool in korvane-mesh korvane-anim korvane-level korvane-sfx; do
        set +e
        timeout -k 5 120 "$build/$tool" dump "$src" > /dev/null 2> "$dir/dump.txt"
        s=$?
        set -e
        lines=$(wc -l < "$dir/dump.txt")
        if [ $s = 124 ] || [ $s = 137 ]; then
            dumps=${dumps:-"hang	$tool dump: no end within 120 s"}
        elif [ $s != 0 ] && [ $s != 1 ]; then
            dumps=${dumps:-"crash	$tool dump: exit status $s: $(tail -n 1 "$dir/dump.txt")"}
        elif [ $s = 0 ] && [ $tool != korvane-sfx ]; then
            dumps=${dumps:-"wrong	$tool dump prints a file of another kind and exits 0"}
        elif [ $s = 0 ] && { [ "$(head -c 4 "$src")" != RIFF ] || [ "$(head -c 12 "$src" | tail -c 4)" != WAVE ]; }; then
            dumps=${dumps:-"wrong	$tool dump prints a file that is no WAVE and exits 0"}
        elif [ $s = 1 ] && [ "$lines" != 1 ]; then
            dumps=${dumps:-"wrong	$tool dump refuses it in $lines lines: $(head -n 1 "$dir/dump.txt")"}
        fi
    done
    if [ -n "$dumps" ]; then row dumps "${dumps%%	*}" "${dumps#*	}"; else row dumps works ""; fi
    case $kind in
    model)
        set +e
        timeout -k 5 120 "$build/korvane-mesh" build "$src" "$dir/tool.geo" > "$dir/tool.txt" 2>&1
        s=$?
        [ $s = 0 ] && { timeout -k 5 120 "$build/korvane-mesh" dump "$dir/tool.geo" > /dev/null 2>> "$dir/tool.txt"; s=$?; }
        set -e
        case $s in
            0) row korvane-mesh works "" ;;
            1) row korvane-mesh "clear error" "$(head -n 1 "$dir/tool.txt")" ;;
            124|137) row korvane-mesh hang "no end within 120 s" ;;
            *) row korvane-mesh crash "exit status $s: $(tail -n 1 "$dir/tool.txt")" ;;
        esac
        [ $s = 0 ] || return 0
        # The rocks are about 1.3 units across: the model is centred and scaled to that size.
        awk '$1 == "v" { for (i = 2; i <= 4; i++) { if (n == 0 || $i < lo[i]) lo[i] = $i; if (n == 0 || $i > hi[i]) hi[i] = $i } n++ }
             END { s = 0; for (i = 2; i <= 4; i++) if (hi[i] - lo[i] > s) s = hi[i] - lo[i]
                   if (s == 0) s = 1
                   printf "%g %g %g %g\n", (lo[2] + hi[2]) / 2, (lo[3] + hi[3]) / 2, (lo[4] + hi[4]) / 2, 1.3 / s }' "$src" > "$dir/fit.txt"
        awk -v fit="$(cat "$dir/fit.txt")" 'BEGIN { split(fit, c, " ") }
             $1 == "v" { printf "v %g %g %g", ($2 - c[1]) * c[4], ($3 - c[2]) * c[4], ($4 - c[3]) * c[4]
                         for (i = 5; i <= NF; i++) printf " %s", $i; printf "\n"; next }
             { print }' "$src" > "$dir/fitted.obj"
        rm "$dir/Data/Meshes/rock.geo"
        if ! "$build/korvane-mesh" build "$dir/fitted.obj" "$dir/Data/Meshes/rock.geo" --root rock > "$dir/fit-build.txt" 2>&1; then
            row scenery "clear error" "$(head -n 1 "$dir/fit-build.txt")"
            return 0
        fi
        run_game "$dir"
        v=$(verdict "$dir" "rock.geo rock.rdf" "^\[0\]")
        if [ "${v%%	*}" = works ] && cmp -s "$dir/shot.png" "$empty/shot.png"; then
            v=$(printf 'wrong\tlevel 1 looks as if its rocks drew nothing, and the log says nothing')
        fi
        row scenery "${v%%	*}" "${v#*	}"
        ;;
    image)
        rm "$dir/Data/Textures/sky1.tga"
        cp "$src" "$dir/Data/Textures/sky1.tga"
        run_game "$dir"
        v=$(verdict "$dir" sky1 "^\[0\]")
        if [ "${v%%	*}" = works ] && ! identify -regard-warnings "$src" > "$dir/reference.txt" 2>&1; then
            v=$(printf 'wrong\tloaded without a word; identify: %s' "$(head -n 1 "$dir/reference.txt")")
        fi
        row texture "${v%%	*}" "${v#*	}"
        ;;
    font)
        set +e
        timeout -k 5 120 "$build/korvane-font" build "$dir/tool.fnt" --font "$src" --size 16 > "$dir/tool.txt" 2>&1
        s=$?
        set -e
        case $s in
            0)
                height=$("$build/korvane-font" dump "$dir/tool.fnt" 2>/dev/null | awk '/^line height/ { print $3 }')
                if [ -z "$height" ] || [ "$height" -lt 6 ]; then
                    row korvane-font wrong "exit 0 but the line height is ${height:-unknown} at size 16"
                else
                    row korvane-font works "$(grep -m 1 -i 'lacks\|size' "$dir/tool.txt" || true)"
                fi ;;
            1) row korvane-font "clear error" "$(head -n 1 "$dir/tool.txt")" ;;
            124|137) row korvane-font hang "no end within 120 s" ;;
            *) row korvane-font crash "exit status $s: $(tail -n 1 "$dir/tool.txt")" ;;
        esac
        [ $s = 0 ] || return 0
        rm "$dir/Data/Fonts/menu.fnt" "$dir/Data/Textures/menu.tga"
        cp "$dir/tool.fnt" "$dir/Data/Fonts/menu.fnt"
        cp "$dir/tool.tga" "$dir/Data/Textures/menu.tga"
        run_game "$dir"
        v=$(verdict "$dir" "menu.fnt menu.tga" "^\[0\]")
        row text "${v%%	*}" "${v#*	}"
        ;;
    sound)
        name=realfile.$ext
        cp "$src" "$dir/Data/Sounds/$name"
        cp "$src" "$dir/Data/Music/$name"
        for file in weapons.dat Scripts/main.lua; do
            rm "$dir/Data/$file"
            cp "$base/Data/$file" "$dir/Data/$file"
        done
        sed -i "s/;laser\.wav\$/;$name/" "$dir/Data/weapons.dat"
        sed -i "s/PlayMusic(name \.\. \"\.wav\")/PlayMusic(\"$name\")/" "$dir/Data/Scripts/main.lua"
        run_game "$dir"
        reference=ok
        sox "$src" -n stat > "$dir/reference.txt" 2>&1 || reference=refused
        for where in effect music; do
            if [ $where = effect ]; then folder=Sounds; code="^\[0\].*NSound"; else folder=Music; code="^\[0\].*PMusic"; fi
            v=$(verdict "$dir" "$folder\\$name" "$code")
            if [ "${v%%	*}" = works ] && [ $reference = refused ]; then
                v=$(printf 'wrong\tplayed without a word; sox: %s' "$(grep -m 1 -i 'fail\|error' "$dir/reference.txt")")
            fi
            row $where "${v%%	*}" "${v#*	}"
        done
        ;;
    esac
    # Keep what a failing row needs to be looked at; drop the copy of the game directory.
    if [ -z "${REAL_FILES_KEEP:-}" ] && ! grep -q -P '\t(wrong|crash|hang)\t' "$rows"; then
        find "$dir" -mindepth 1 -maxdepth 1 ! -name rows.tsv ! -name log.txt ! -name stderr.txt -exec rm -rf {} +
    fi
}

# print_table: the table of every run's rows, in the order of the list; false when a row is wrong, crash or
# hang.
print_table() {
    table=$out/table.tsv
    {
        printf 'file\tpackage\twhere fed\tresult\twhy\n'
        for id in $(seq 1 "$(wc -l < "$out/files.tsv")"); do cat "$out/runs/$id/rows.tsv" 2>/dev/null || true; done
    } > "$table"
    column -t -s '	' "$table"
    echo
    awk -F '\t' 'NR > 1 { n[$4]++ } END { for (r in n) printf "%s: %d\n", r, n[r] }' "$table" | sort
    ! awk -F '\t' 'NR > 1 && ($4 == "wrong" || $4 == "crash" || $4 == "hang") { bad = 1 } END { exit !bad }' "$table"
}

# --- One file, in a process of its own (the campaign runs J of these at once) ---
base=$out/base
empty=$out/runs/empty
if [ -n "$table_only" ]; then
    print_table
    exit
fi
if [ -n "$one" ]; then
    # The argument is a line of the list with its number: "ID<TAB>PACKAGE<TAB>KIND<TAB>PATH".
    tab=$(printf '\t')
    line=$1
    id=${line%%"$tab"*}; line=${line#*"$tab"}
    p=${line%%"$tab"*}; line=${line#*"$tab"}
    kind=${line%%"$tab"*}
    feed "$id" "$p" "$kind" "${line#*"$tab"}"
    exit 0
fi

for exe in korvane_san korvane-mesh korvane-font; do
    [ -x "$build/$exe" ] || { echo "real-files: $build/$exe is missing: build it first (make build)" >&2; exit 2; }
done
[ -d "$build/game" ] || { echo "real-files: $build/game is missing: build the game directory first" >&2; exit 2; }

missing=""
for p in $TOOLS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "real-files: installing$missing" >&2
    SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get install -y -q $missing >&2
fi

# --- Fetch and unpack ---
for p in $PACKAGES; do
    [ -d "$cache/files/$p" ] && continue
    if ! ls "$cache/debs/${p}_"*.deb >/dev/null 2>&1; then
        (cd "$cache/debs" && apt-get download "$p") >&2
    fi
    mkdir -p "$cache/files/$p.part"
    dpkg-deb -x "$(ls "$cache/debs/${p}_"*.deb | head -n 1)" "$cache/files/$p.part"
    mv "$cache/files/$p.part" "$cache/files/$p"
done

# The list of files: "package<TAB>kind<TAB>path", N of each extension a package, spread over its sorted list.
list=$out/files.tsv
: > "$list"
for p in $PACKAGES; do
    (cd "$cache/files/$p" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) > "$out/all.txt"
    awk -v p="$p" '{ n = tolower($0); k = "other" }
        n ~ /\.obj$/ { k = "model" }
        n ~ /\.(png|jpg|jpeg|bmp|tga|dds)$/ { k = "image" }
        n ~ /\.(ttf|otf|otb|pcf|pcf\.gz|bdf)$/ { k = "font" }
        n ~ /\.(wav|ogg|oga|flac|mp3|opus)$/ { k = "sound" }
        { printf "%s\t%s\t%s\n", p, k, $0 }' "$out/all.txt" > "$out/kinds.tsv"
    for k in $kinds; do
        awk -F '\t' -v k="$k" -v n="$per_package" '$2 == k {
                e = tolower($3); sub(/\.gz$/, "", e); sub(/.*\./, "", e)
                if (!(e in c)) order[m++] = e
                f[e, c[e]++] = $0 }
            END { for (j = 0; j < m; j++) { e = order[j]
                      if (c[e] <= n) { for (i = 0; i < c[e]; i++) print f[e, i] }
                      else { for (i = 0; i < n; i++) print f[e, int(i * c[e] / n)] } } }' "$out/kinds.tsv" >> "$list"
    done
done
rm -f "$out/all.txt" "$out/kinds.tsv"

# --- The game directory every run starts from: the demo with its archive unpacked ---
base=$out/base
rm -rf "$base"
cp -r "$build/game" "$base"
"$build/korvane-pack" extract "$base/korvane.dat" "$base" >/dev/null
rm -f "$base/korvane.dat" "$base/Data/game.dat"

# The level as it looks when its rocks draw nothing: a model whose only triangle has no area.
mkdir -p "$out/runs"
printf 'v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 3\n' > "$out/runs/empty.obj"
empty=$out/runs/empty
fresh_dir "$empty"
rm "$empty/Data/Meshes/rock.geo"
"$build/korvane-mesh" build "$out/runs/empty.obj" "$empty/Data/Meshes/rock.geo" --root rock >/dev/null
run_game "$empty"

# --- Every file, J at once ---
total=$(wc -l < "$list")
echo "real-files: $total files from $(echo $PACKAGES | wc -w) packages, $jobs at once" >&2
awk -F '\t' '{ printf "%d\t%s\t%s\t%s\n", NR, $1, $2, $3 }' "$list" |
    xargs -d '\n' -n 1 -P "$jobs" "$0" --build "$build" --cache "$cache" --out "$out" --one

# --- The table ---
print_table
