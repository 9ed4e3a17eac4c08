#!/bin/bash
# Kills the headless player (SIGKILL) at seeded random moments while it saves, run after run,
# each going on from the save the one before left, until SAVES saves were made (default 1000).
# After every kill: save.dat reads whole as the player reads it; a headless load of it gives the
# newest save and one of its backup the save before (or the same, when a "save:" file was written
# last), so no completed save is ever lost or half there; the counter never goes back; the
# temporaries of killed writers do not pile up.
# Usage: saves_killed.sh RUKOTOOL RUKOPLAY TITLE_DIR WORK [SEED [SAVES]]
set -u
tool=$1 player=$2 title=$3 work=$4
seed=${5:-$(( $(date +%s) % 100000 ))}
target=${6:-1000}
echo "seed $seed (rerun with it as the fifth argument)"
RANDOM=$seed

rm -rf "$work"
mkdir -p "$work/src" "$work/tmp"
cp "$title"/main.rss "$title"/notes.txt "$work/src/"
cp "$title"/title.cfg "$work/src/title.ini"
yes "one line of the larger file, repeated" | head -c 200000 > "$work/src/big.txt"
"$tool" build "$work/src" -o "$work/title" || exit 1

saves=$work/saves
temporaries() { find "$saves" -maxdepth 1 -name '~*' 2>/dev/null | wc -l; }
fail() { echo "run $run (killed after $delay ms): $*"; exit 1; }
# The save counter a headless load of the file $1 gives (0 without a slot; the file is copied
# aside first), after rukotool has read it whole.
loaded() {
    "$tool" saves "$1" --title "$work/title" >"$work/last.txt" 2>&1 || return 1
    grep -q '^slot 0:' "$work/last.txt" || { echo 0; return 0; }
    rm -rf "$work/check" && mkdir -p "$work/check" && cp "$1" "$work/check/save.dat" &&
        TMPDIR=$work/tmp "$player" --headless --frames 1 --save-dir "$work/check" \
            --dump-vars "$work/check/vars.json" "$work/title" 2>"$work/check/stderr.txt" &&
        [ ! -s "$work/check/stderr.txt" ] &&
        sed -n 's/^ *"writes": \([0-9]*\),\{0,1\}$/\1/p' "$work/check/vars.json"
}

last=0 run=0 delay=0
while [ "$last" -lt "$target" ]; do
    run=$((run + 1))
    TMPDIR=$work/tmp "$player" --headless --until 100000000 --save-dir "$saves" "$work/title" \
        2>>"$work/stderr.txt" &
    pid=$!
    delay=$(( RANDOM % 3000 + 200 ))
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    [ -e "$saves/save.dat" ] || { [ "$last" -eq 0 ] && continue; fail "save.dat is gone"; }
    now=$(loaded "$saves/save.dat")
    [ -n "$now" ] || fail "save.dat does not load: $(cat "$work/last.txt" "$work/check/stderr.txt" 2>/dev/null)"
    [ "$now" -ge "$last" ] || fail "the saves went back from $last to $now"
    if [ -e "$saves/save.dat.bak" ] && [ "$now" -gt 1 ]; then
        before=$(loaded "$saves/save.dat.bak")
        [ -n "$before" ] && [ "$before" -ge $((now - 1)) ] && [ "$before" -le "$now" ] ||
            fail "save.dat holds save $now but its backup '$before'"
    fi
    # Only the killed writer's own: its file and, killed between the two renames, its backup link.
    count=$(temporaries)
    [ "$count" -le 2 ] || fail "$count temporaries beside save.dat: $(ls -a "$saves")"
    last=$now
done
# An orderly run afterwards clears what the killed ones left and says nothing.
TMPDIR=$work/tmp "$player" --headless --frames 4 --save-dir "$saves" "$work/title" 2>>"$work/stderr.txt" || exit 1
if [ "$(temporaries)" -ne 0 ] || [ -s "$work/stderr.txt" ]; then
    echo "after an orderly run: $(temporaries) temporaries; stderr:"
    cat "$work/stderr.txt"
    exit 1
fi
"$tool" saves "$saves/save.dat" --title "$work/title" || exit 1
echo "$run kills over $last saves, every save.dat loaded"
