#!/usr/bin/env bash
# startwindow.sh RUKOPLAY RUKOTOOL DEMO-TITLE WORK: the player started with no title, headless
# with --start-window: a recent title or the chooser's folder plays exactly as when named on the
# command line, and is listed as recent afterwards; without the option nothing changes.
set -uo pipefail
player=$1 tool=$2 demo=$3 work=$4
rm -rf "$work"
mkdir -p "$work/run" "$work/tmp"
export XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
export LC_ALL=C.UTF-8 TZ=UTC
unset LANG LC_MESSAGES
[[ -n $(ls -A "$demo" 2>/dev/null) ]] || { echo "no demo title at $demo" >&2; exit 77; }
# Copies of their own, so the single-copy guard never meets another test's run.
cp -r "$demo" "$work/title"
cp -r "$demo" "$work/other"
title=$(cd "$work/title" && pwd -P)
other=$(cd "$work/other" && pwd -P)
recent=$XDG_DATA_HOME/rukoplayer/recent.ini
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Every run keeps its saves apart, so no run goes on from another's.
runs=0
play() {
  runs=$((runs + 1))
  "$player" --headless --save-dir "$work/saves$runs" "$@"
}
same_run() {
  cmp -s "$work/direct.png" "$work/$1.png" || fail "$1: another picture than the title named on the command line"
  cmp -s "$work/direct.json" "$work/$1.json" || fail "$1: other variables than the title named on the command line"
}

# The title named on the command line, the picture and variables every other way must give.
play --until 2000 --snapshot "$work/direct.png" --dump-vars "$work/direct.json" "$title" ||
  fail "the title does not play"
[[ ! -e $recent ]] || fail "a headless run named on the command line was listed as recent"

# Without --start-window a headless run keeps saying the title must be installed again.
err=$(play --until 2000 2>&1 >/dev/null)
status=$?
[[ $status == 1 && $err == *"インストールし直してください"* ]] || fail "headless with no title: status $status, $err"
[[ ! -e $recent ]] || fail "a run without a title wrote $recent"

# No recent titles: "Choose a title..." (C) answered with the folder plays it, and lists it.
printf '0 choose %s\n0 keydown 67\n' "$work/title" >"$work/choose.txt"
play --start-window --input "$work/choose.txt" --until 2000 --snapshot "$work/chosen.png" \
  --dump-vars "$work/chosen.json" --snapshot-box "$work/window.png" 2>"$work/chosen.err" ||
  fail "the chosen title did not play: $(cat "$work/chosen.err")"
same_run chosen
[[ $(head -c 4 "$work/window.png" | od -An -c | tr -d ' ') == 211PNG ]] || fail "the start window was not written"
grep -qx "Folder=$title" "$recent" || fail "the chosen title is not listed: $(cat "$recent" 2>&1)"
grep -qE '^Name=.+' "$recent" || fail "the chosen title's name is not kept: $(cat "$recent")"
grep -qE '^LastPlayed=[1-9][0-9]*$' "$recent" || fail "the time is not kept: $(cat "$recent")"

# Listed again: the window lists it, and Enter plays it.
printf '0 keydown 13\n' >"$work/enter.txt"
play --start-window --input "$work/enter.txt" --until 2000 --snapshot "$work/again.png" --dump-vars "$work/again.json" ||
  fail "the recent title did not play"
same_run again

# Two recent titles: Down, Enter plays the second, which then comes first.
printf '[Title]\nName=Other\nFolder=%s\nLastPlayed=1797231600\n\n[Title]\nName=Title\nFolder=%s\nLastPlayed=1797131600\n' \
  "$other" "$title" >"$recent"
printf '0 keydown 40\n15 keydown 13\n' >"$work/second.txt"
play --start-window --input "$work/second.txt" --until 2000 --snapshot "$work/second.png" --dump-vars "$work/second.json" ||
  fail "the second recent title did not play"
same_run second
[[ $(grep -m1 '^Folder=' "$recent") == "Folder=$title" ]] || fail "the title played is not first: $(cat "$recent")"
(($(grep -c '^Folder=' "$recent") == 2)) || fail "a title is listed twice or lost: $(cat "$recent")"

# Esc closes the window: status 0, nothing played, the window's picture as --snapshot.
cp "$recent" "$work/recent.before"
printf '0 keydown 27\n' >"$work/esc.txt"
play --start-window --input "$work/esc.txt" --snapshot "$work/closed.png" --dump-vars "$work/closed.json" ||
  fail "closing the start window failed"
[[ -s $work/closed.png && ! -e $work/closed.json ]] || fail "closing the start window played something"
cmp -s "$recent" "$work/recent.before" || fail "closing the start window changed the list"

# A game.dat named first stands for its folder.
mkdir -p "$work/packed"
"$tool" pack "$work/title" "$work/packed/game.dat" >/dev/null || fail "rukotool pack failed"
play --until 2000 --snapshot "$work/packed.png" --dump-vars "$work/packed.json" "$work/packed/game.dat" ||
  fail "the title named by its game.dat did not play"
same_run packed

# A window run records the title named on the command line; runs made by scripts (on the
# virtual clock, or writing files) do not.
window_run() {
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    "$player" --frames 3 --save-dir "$work/window-saves" "$@" >"$work/window.out" 2>&1 ||
    fail "the window run $* failed: $(cat "$work/window.out")"
}
window_run --virtual-clock "$other"
window_run --snapshot "$work/window-last.png" "$other"
[[ $(grep -m1 '^Folder=' "$recent") == "Folder=$title" ]] || fail "a scripted window run was listed: $(cat "$recent")"
window_run "$other"
[[ $(grep -m1 '^Folder=' "$recent") == "Folder=$other" ]] || fail "a window run was not listed first: $(cat "$recent")"

((failures == 0))
