#!/usr/bin/env bash
# End-to-end runs of the player's display: display_e2e.sh CASE RUKOPLAY WORKDIR [TITLE-FOLDER]
# Exit status 77 tells CTest the case was skipped.
set -uo pipefail
case_name=$1
player=$2
work=$3
if [[ $case_name != inside_* ]]; then
  rm -rf "$work"
  mkdir -p "$work/run" "$work/tmp" "$work/A"
fi
export XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
export XDG_PICTURES_DIR=$work/pictures
export LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy
unset LANG LC_MESSAGES
sdl_asan_options=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# F12 in a headless run writes the picture shown when the key came (the frame drawn before it),
# the same PNG --snapshot-at writes for that frame, under PICTURES/RukoPlayer/, and says where.
screenshot_key() {
  printf '1500 keydown 123\n1515 keyup 123\n' >"$work/keys.txt"
  "$player" --headless --test-pattern --until 2000 --input "$work/keys.txt" \
    --snapshot-at "1485:$work/shown.png" --snapshot-at "1500:$work/next.png" "$work/A" 2>"$work/err.txt" ||
    fail "the run failed: $(cat "$work/err.txt")"
  local shots=("$work"/pictures/RukoPlayer/RukoPlayer-*.png)
  [[ ${#shots[@]} == 1 && -f ${shots[0]} ]] || fail "not one screenshot: $(ls -R "$work/pictures" 2>&1)"
  [[ $(basename "${shots[0]}") =~ ^RukoPlayer-[0-9]{8}-[0-9]{6}\.png$ ]] || fail "screenshot name ${shots[0]}"
  cmp -s "${shots[0]}" "$work/shown.png" || fail "the screenshot is not the frame shown"
  ! cmp -s "$work/shown.png" "$work/next.png" || fail "the test picture did not move"
  grep -qxF "rukoplay: screenshot ${shots[0]}" "$work/err.txt" || fail "stderr: $(cat "$work/err.txt")"
}

# Alt+Enter twice under a window manager gives back the window's size and place; the choice
# and the size are kept in window.ini for the next start.
fullscreen_round_trip() {
  command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 77; }
  command -v openbox >/dev/null || { echo "openbox is not installed" >&2; exit 77; }
  command -v xdotool >/dev/null || { echo "xdotool is not installed" >&2; exit 77; }
  command -v xwininfo >/dev/null || { echo "xwininfo is not installed" >&2; exit 77; }
  ASAN_OPTIONS=$sdl_asan_options xvfb-run -a -s "-screen 0 1280x800x24" "$0" inside_round_trip "$player" "$work" \
    >"$work/inside.out" 2>&1 || fail "$(cat "$work/inside.out")"
}

inside_round_trip() {
  openbox >/dev/null 2>&1 &
  local wm=$!
  sleep 1
  "$player" --test-pattern "$work/A" 2>"$work/err.txt" &
  local pid=$!
  local win=""
  for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1)
    [[ -n $win ]] && break
    sleep 0.1
  done
  [[ -n $win ]] || { echo "no window"; kill "$pid" "$wm"; exit 1; }
  size() { xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
  # The window manager and the player answer in their own time: wait for a size, at most 20 s,
  # so a busy machine is slower but not a failure.
  until_size() {
    for _ in $(seq 200); do
      [[ $(size) == "$1" ]] && return 0
      sleep 0.1
    done
    return 1
  }
  sleep 0.5
  xdotool windowsize --sync "$win" 800 700
  # The aspect is kept: 800 wide gives 600 high.
  until_size 800x600 || echo "FAIL: resized to $(size), not 800x600"
  local before
  before=$(size)
  xdotool key --window "$win" alt+Return
  until_size 1280x800 || echo "FAIL: full screen is $(size)"
  xdotool key --window "$win" alt+Return
  until_size "$before" || echo "FAIL: back from full screen at $(size), not $before"
  xdotool key --window "$win" F11
  until_size 1280x800 || echo "FAIL: F11 left the window at $(size)"
  kill -TERM "$pid"
  wait "$pid" || echo "FAIL: the player ended with status $?"
  kill "$wm"
  local ini
  ini=$(find "$work/config/rukoplayer" -name window.ini)
  grep -qx "Width=800" "$ini" && grep -qx "Height=600" "$ini" && grep -qx "FullScreen=1" "$ini" ||
    echo "FAIL: window.ini ${ini:-missing}: $(cat "$ini" 2>/dev/null)"
}

case $case_name in
screenshot_key | fullscreen_round_trip) "$case_name" ;;
inside_round_trip)
  # Called by fullscreen_round_trip inside the virtual screen: the failures are its output.
  out=$(inside_round_trip 2>&1)
  echo "$out"
  ! grep -q FAIL <<<"$out"
  exit
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
((failures == 0))
