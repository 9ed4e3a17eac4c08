#!/usr/bin/env bash
# End-to-end runs of rukoplay: player_e2e.sh CASE RUKOPLAY WORKDIR [BOXES-TITLE (boxtitle/, built) [RUKOTOOL]]
# Exit status 77 tells CTest the case was skipped.
set -uo pipefail
case_name=$1
player=$2
work=$3
demo=${4:-}
tool=${5:-}
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/run" "$work/tmp" "$work/A" "$work/B"
# Private lock and temporary folders, so other runs on this machine never interfere.
export XDG_RUNTIME_DIR=$work/run
# Saves and settings stay in the work folder, never in the user's own.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export TMPDIR=$work/tmp
export LC_ALL=C.UTF-8
unset LANG LC_MESSAGES

# Runs on the SDL back end load the display's libraries (X11, Mesa, D-Bus, fontconfig), which
# keep allocations until exit; leak checks of sanitizer builds stay on for headless runs.
sdl_asan_options=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Waits up to 30 s for a file to appear.
wait_for() {
  for _ in $(seq 300); do
    [[ -e $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

second_copy() {
  # The first copy runs on the SDL back end without a display, in real time, until stopped.
  SDL_VIDEODRIVER=dummy ASAN_OPTIONS=$sdl_asan_options "$player" --test-pattern --until 600000 --snapshot-at "0:$work/first.png" "$work/A" \
    >"$work/first.out" 2>&1 &
  local first=$!
  wait_for "$work/first.png" || fail "the first copy did not start"

  # The same folder, also when written another way, is refused at once: silently without
  # outputs, with one line naming the file and status 3 when a file was asked for.
  local same
  for same in "$work/A" "$work/A/" "$work/B/../A"; do
    local started=$SECONDS
    local out
    out=$("$player" --headless --test-pattern --until 600000 "$same" 2>&1)
    local status=$?
    [[ $status == 0 ]] || fail "plain second copy on $same: status $status"
    [[ -z $out ]] || fail "plain second copy on $same printed: $out"
    out=$("$player" --headless --test-pattern --until 600000 --snapshot "$work/second.png" "$same" 2>&1)
    status=$?
    [[ $status == 3 ]] || fail "second copy with a snapshot on $same: status $status"
    [[ $out == "rukoplay: "*"another copy"*"$work/second.png not written" && $(printf '%s\n' "$out" | wc -l) == 1 ]] ||
      fail "second copy with a snapshot on $same printed: $out"
    [[ ! -e $work/second.png ]] || fail "second copy on $same ran"
    ((SECONDS - started < 5)) || fail "second copy on $same took $((SECONDS - started)) s"
  done
  # Every output option counts.
  local option
  for option in "--snapshot-at 10:$work/s.png" "--dump-vars $work/v.json" "--text-log $work/t.txt" \
    "--trace $work/tr.txt" "--audio-out $work/a.wav" "--screenshot-window $work/w.png" "--snapshot-box $work/b.png"; do
    # shellcheck disable=SC2086
    out=$("$player" --headless --test-pattern --until 600000 $option "$work/A" 2>&1)
    status=$?
    [[ $status == 3 && $out == *"not written" ]] || fail "second copy with $option: status $status, $out"
  done
  [[ -z $(ls "$work" | grep -E '^(s\.png|v\.json|t\.txt|tr\.txt|a\.wav|w\.png|b\.png)$') ]] ||
    fail "a refused copy wrote files"

  # Another folder runs beside it.
  "$player" --headless --test-pattern --frames 3 --snapshot "$work/other.png" "$work/B" ||
    fail "a copy on another folder failed"
  [[ -e $work/other.png ]] || fail "a copy on another folder did not run"

  # The settings dialog guards the folder it edits: refused on the playing folder; one open on
  # another folder does not keep a third from opening.
  out=$("$player" --headless --snapshot "$work/config-A.png" /config "$work/A" 2>&1)
  status=$?
  [[ $status == 3 && $out == *"another copy"* ]] || fail "/config on the playing folder: status $status: $out"
  mkdir -p "$work/C"
  SDL_VIDEODRIVER=dummy ASAN_OPTIONS=$sdl_asan_options "$player" --until 600000 --snapshot-at "0:$work/config-B.png" \
    /config "$work/B" >"$work/config-B.out" 2>&1 &
  local dialog=$!
  wait_for "$work/config-B.png" || fail "the settings dialog on another folder did not open: $(cat "$work/config-B.out")"
  out=$("$player" --headless --snapshot "$work/config-C.png" /config "$work/C" 2>&1)
  status=$?
  [[ $status == 0 && -s $work/config-C.png ]] || fail "a second settings dialog: status $status: $out"
  kill -TERM "$dialog"
  wait "$dialog" || fail "the settings dialog ended with status $?: $(cat "$work/config-B.out")"

  kill -TERM "$first"
  wait "$first"
  status=$?
  [[ $status == 0 ]] || fail "the first copy ended with status $status: $(cat "$work/first.out")"
  # Once the first has ended, the folder is free again.
  "$player" --headless --test-pattern --frames 3 --snapshot "$work/again.png" "$work/A" &&
    [[ -e $work/again.png ]] || fail "the folder stayed locked after the first copy ended"
  [[ -z $(ls -A "$work/tmp") ]] || fail "temporary folders left behind: $(ls -A "$work/tmp")"
}

window_matches_headless() {
  command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 77; }
  compare_window "test pattern" 67 --test-pattern "$work/A"
  # The boxes title at 345 frames is in the middle of a fade between two screens.
  if [[ -n $demo && -n $(ls -A "$demo" 2>/dev/null) ]]; then
    compare_window "boxes title" 345 "$demo"
  fi
}

# Runs the same frames in a window under Xvfb and headless; the window's picture must be the
# headless snapshot, pixel for pixel (both PNGs are written the same way, so byte for byte).
compare_window() {
  local what=$1 frames=$2
  shift 2
  ASAN_OPTIONS=$sdl_asan_options xvfb-run -a -s "-screen 0 1280x1024x24" "$player" --virtual-clock --seed 1 --frames $frames \
    --screenshot-window "$work/window.png" "$@" >"$work/window.out" 2>&1 ||
    fail "$what: the window run failed: $(cat "$work/window.out")"
  "$player" --headless --seed 1 --frames $frames --snapshot "$work/headless.png" "$@" ||
    fail "$what: the headless run failed"
  cmp -s "$work/window.png" "$work/headless.png" || fail "$what: the window shows another picture"
  rm -f "$work/window.png" "$work/headless.png"
}

test_pattern_is_repeatable() {
  local run
  for run in 1 2; do
    "$player" --headless --test-pattern --until 3000 --snapshot-at "1000:$work/at$run.png" \
      --snapshot "$work/last$run.png" "$work/A" || fail "run $run failed"
  done
  cmp -s "$work/at1.png" "$work/at2.png" || fail "the frames at 1000 ms differ between runs"
  cmp -s "$work/last1.png" "$work/last2.png" || fail "the last frames differ between runs"
  ! cmp -s "$work/at1.png" "$work/last1.png" || fail "the picture does not move"
}

# Runs the player and checks its status and that stderr holds one line containing the text.
expect_error() {
  local status=$1 text=$2
  shift 2
  local err
  err=$("$player" "$@" 2>&1 >/dev/null)
  local got=$?
  [[ $got == "$status" ]] || fail "rukoplay $*: status $got, expected $status"
  [[ $err == *"$text"* ]] || fail "rukoplay $*: stderr lacks '$text': $err"
  printf '%s' "$err" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || fail "rukoplay $*: stderr is not UTF-8: $err"
  (($(printf '%s\n' "$err" | wc -l) == 1)) || fail "rukoplay $*: more than one line: $err"
}

command_line() {
  printf '0 move 1 2\n15 jump\n' >"$work/bad-input.txt"
  expect_error 2 "unknown option --bogus" --headless --bogus "$work/A"
  expect_error 2 "--frames" --headless --frames ten "$work/A"
  expect_error 2 "$work/missing.txt" --headless --input "$work/missing.txt" "$work/A"
  expect_error 2 "line 2" --headless --input "$work/bad-input.txt" "$work/A"
  expect_error 2 "$work/A" --headless --input "$work/A" "$work/A"
  # A start-up failure: the warning text in UTF-8, status 1.
  expect_error 1 "rukoplay: 情報: $work/missing:ファイルがありません インストールし直してください (the file is missing; install the title again)" --headless "$work/missing"

  local out err status
  out=$("$player" --help 2>"$work/help.err")
  status=$?
  [[ $status == 0 && $out == Usage:* && ! -s $work/help.err ]] || fail "--help: status $status, $out"
  out=$("$player" --version 2>"$work/version.err")
  status=$?
  [[ $status == 0 && $out =~ ^rukoplay\ [0-9]+\.[0-9]+ && ! -s $work/version.err ]] || fail "--version: status $status, $out"
  if [[ -n $tool ]]; then
    out=$("$tool" --version)
    [[ $? == 0 && $out =~ ^rukotool\ [0-9]+\.[0-9]+ ]] || fail "rukotool --version: $out"
  fi

  # "/config" in any letter case opens the settings (cancelled at the limit, quietly); later on the
  # line it is an ordinary parameter.
  for config in /config /CONFIG /Config; do
    out=$("$player" --headless --until 300 "$config" "$work/A" 2>&1)
    status=$?
    [[ $status == 0 && -z $out ]] || fail "$config: status $status, printed: $out"
  done
  expect_error 1 "rukoplay: 情報: $work/missing:ファイルがありません インストールし直してください (the file is missing; install the title again)" --headless "$work/missing" /config

  # A garbled options file keeps the defaults and the title runs.
  printf '\x81\x5c[[Sound\nDelayTime=abc\n\xff\xfe\x00\n' >"$work/A/game.ini"
  "$player" --headless --test-pattern --frames 2 --snapshot "$work/ini.png" "$work/A" 2>"$work/ini.err" &&
    [[ -e $work/ini.png && ! -s $work/ini.err ]] || fail "a garbled game.ini stopped the run: $(cat "$work/ini.err")"

  [[ -z $(ls -A "$work/tmp") ]] || fail "temporary folders left behind: $(ls -A "$work/tmp")"
}

# Frames in a WAV file written by --audio-out: its data chunk's size / 4.
wav_frames() {
  local size
  size=$(od -An -tu4 -j40 -N4 "$1" | tr -d ' ')
  echo $((size / 4))
}

audio_out() {
  [[ -n $demo && -n $(ls -A "$demo" 2>/dev/null) ]] || { echo "no boxes title" >&2; exit 77; }
  # A copy of its own: the single-copy guard would end this run silently beside another case's.
  cp -r "$demo" "$work/title"
  demo=$work/title
  # Headless: exactly floor(virtual ms × 44.1) frames, the same bytes on every run. A click on the
  # red box sounds; without it the title is silent.
  printf '500 click 100 150\n' >"$work/click.txt"
  local run
  for run in 1 2 3; do
    local input=(--input "$work/click.txt")
    ((run < 3)) || input=()
    "$player" --headless --until 3000 "${input[@]}" --audio-out "$work/run$run.wav" "$demo" \
      >"$work/run$run.out" 2>&1 || fail "headless run $run failed: $(cat "$work/run$run.out")"
  done
  ! cmp -s "$work/run1.wav" "$work/run3.wav" || fail "the click on a box made no sound"
  [[ -e $work/run1.wav ]] || fail "no WAV written"
  [[ $(wav_frames "$work/run1.wav") == 132300 ]] || fail "3000 ms gave $(wav_frames "$work/run1.wav") frames"
  [[ $(stat -c %s "$work/run1.wav") == $((44 + 132300 * 4)) ]] || fail "the WAV's size disagrees with its header"
  cmp -s "$work/run1.wav" "$work/run2.wav" || fail "two headless runs sound different"
  [[ -z $(ls -A "$work" | grep '^~') ]] || fail "a partial WAV was left behind"

  # A window with SDL's dummy audio driver pulls in real time through the device.
  command -v xvfb-run >/dev/null || return 0
  SDL_AUDIODRIVER=dummy ASAN_OPTIONS=$sdl_asan_options xvfb-run -a -s "-screen 0 1280x1024x24" "$player" \
    --until 1500 --audio-out "$work/window.wav" "$demo" >"$work/window.out" 2>&1 ||
    fail "the window run failed: $(cat "$work/window.out")"
  # The device runs on the real clock, from start-up on: at least the 1.5 s played, more on a busy machine.
  local frames
  frames=$(wav_frames "$work/window.wav")
  ((frames > 44100)) || fail "the window's device pulled $frames frames in 1.5 s"
  [[ $(stat -c %s "$work/window.wav") == $((44 + frames * 4)) ]] || fail "the window's WAV disagrees with its header"
}

# Builds the title in ending/ (its exit page sets "ended" to the frames played + 1) into
# $work/ending, and a copy whose exit page never ends into $work/endless.
build_ending_titles() {
  "$tool" build "$here/ending" -o "$work/ending" >/dev/null || fail "cannot build the ending title"
  cp -r "$here/ending" "$work/endless-src"
  # Each pass is costly, so the 2 s bound, not the command budget, ends it however fast the engine is.
  local terms
  terms=$(printf ' + 1%.0s' $(seq 300))
  printf 'while 1 == 1\ncalc ended = ended%s\nloop\n' "$terms" >"$work/endless-src/exit.rss"
  "$tool" build "$work/endless-src" -o "$work/endless" >/dev/null || fail "cannot build the endless title"
}

# Starts the player in the background ($! is it) and waits until it has drawn its first frame.
start_player() {
  rm -f "$work/started.png"
  "$player" --snapshot-at "0:$work/started.png" "$@" >"$work/run.out" 2>"$work/run.err" &
  wait_for "$work/started.png" || fail "the player did not start: $*"
}

# Milliseconds since the epoch.
now_ms() { date +%s%3N; }

# Sends a signal after a random share of a second and waits for the end; sets `status` and
# `took` (ms from the signal to the end).
stop_with() {
  local pid=$1 signal=$2
  sleep "0.$((RANDOM % 10))"
  local sent
  sent=$(now_ms)
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  took=$(($(now_ms) - sent))
}

# The folder is free again and no temporary folder was left.
expect_released() {
  local title=$1 what=$2
  "$player" --headless --frames 2 --snapshot "$work/again.png" "$title" && [[ -e $work/again.png ]] ||
    fail "$what: the title stayed locked"
  rm -f "$work/again.png"
  [[ -z $(ls -A "$work/tmp") ]] || fail "$what: temporary folders left behind: $(ls -A "$work/tmp")"
}

signals_end_in_order() {
  build_ending_titles
  local signal status took
  for signal in INT TERM HUP; do
    rm -f "$work/vars.json"
    start_player --headless --until 100000000 --dump-vars "$work/vars.json" "$work/ending"
    stop_with $! "$signal"
    [[ $status == 0 ]] || fail "SIG$signal: status $status: $(cat "$work/run.err")"
    ((took < 3000)) || fail "SIG$signal: the end took $took ms"
    [[ ! -s $work/run.err ]] || fail "SIG$signal: said $(cat "$work/run.err")"
    # The exit page ran after the frames: ended = frames + 1.
    local frames ended
    frames=$(sed -n 's/^ *"frames": \([0-9]*\).*/\1/p' "$work/vars.json")
    ended=$(sed -n 's/^ *"ended": \([0-9]*\).*/\1/p' "$work/vars.json")
    [[ -n $frames && $ended == $((frames + 1)) ]] || fail "SIG$signal: the exit page did not run: $(cat "$work/vars.json")"
    expect_released "$work/ending" "SIG$signal"
  done

  # A second signal during the end stops at once with 128 + its number, writing nothing.
  rm -f "$work/vars.json"
  start_player --headless --until 100000000 --dump-vars "$work/vars.json" "$work/endless"
  local pid=$!
  kill -TERM $pid
  sleep 0.3
  stop_with $pid INT
  [[ $status == $((128 + 2)) ]] || fail "a second signal: status $status"
  ((took < 1000)) || fail "a second signal: the stop took $took ms"
  [[ ! -e $work/vars.json ]] || fail "a second signal: the variables were still written"
  rm -rf "${work:?}/tmp/"*

  # An exit page that never ends is abandoned after 2 s, with a note.
  start_player --headless --until 100000000 --dump-vars "$work/vars.json" "$work/endless"
  stop_with $! TERM
  [[ $status == 0 ]] || fail "endless exit page: status $status: $(cat "$work/run.err")"
  ((took < 3000)) || fail "endless exit page: the end took $took ms"
  grep -q "exit page did not end within 2 s" "$work/run.err" || fail "endless exit page: no note: $(cat "$work/run.err")"
  expect_released "$work/endless" "endless exit page"
}

# Under Xvfb: the X server goes away while the title plays; and SIGTERM ends a window whose title
# has an endless exit page.
display_lost() {
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 77; }
  [[ -n $demo && -n $(ls -A "$demo" 2>/dev/null) ]] || { echo "the boxes title is not built" >&2; exit 77; }
  build_ending_titles
  local xpid display status took
  start_x() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
    xpid=$!
    exec 3>&-
    for _ in $(seq 100); do
      [[ -s $work/display ]] && break
      sleep 0.1
    done
    display=:$(head -n1 "$work/display")
    rm -f "$work/display"
  }

  export SDL_VIDEODRIVER=x11
  # No sound card on test machines: the dummy driver keeps ALSA's complaints off stderr.
  export SDL_AUDIODRIVER=dummy
  start_x
  DISPLAY=$display ASAN_OPTIONS=$sdl_asan_options start_player "$demo"
  local pid=$!
  sleep 0.5
  kill -TERM $xpid
  wait $xpid 2>/dev/null
  wait $pid
  status=$?
  [[ $status == 1 ]] || fail "lost display: status $status: $(cat "$work/run.err")"
  [[ $(cat "$work/run.err") == "rukoplay: the display connection was lost" ]] ||
    fail "lost display: stderr was: $(cat "$work/run.err")"
  expect_released "$demo" "lost display"

  start_x
  DISPLAY=$display ASAN_OPTIONS=$sdl_asan_options start_player "$work/endless"
  stop_with $! TERM
  [[ $status == 0 ]] || fail "window, endless exit page: status $status: $(cat "$work/run.err")"
  ((took < 3000)) || fail "window, endless exit page: the end took $took ms"
  kill -TERM $xpid
  wait $xpid 2>/dev/null
  expect_released "$work/endless" "window, endless exit page"
}

# "/config DIR" headless: the dialog over DIR's game.ini, driven by scripted input.
config_dialog() {
  # Runs the dialog on a folder: config_run FOLDER SHOT INPUT-TEXT [runner...]
  config_run() {
    local folder=$1 shot=$2 input=$3
    shift 3
    printf '%b' "$input" >"$work/config-input.txt"
    rm -f "$shot"
    "$@" "$player" --headless --until 600 --input "$work/config-input.txt" --snapshot "$shot" /config "$folder" \
      >"$work/config.out" 2>&1 || fail "/config $folder: $(cat "$work/config.out")"
    # A run that ends at once with status 0 (another copy held the lock) draws nothing: say so
    # here rather than as a picture that differs.
    [[ -s $shot ]] || fail "/config $folder left no picture: $(cat "$work/config.out")"
  }
  mkdir -p "$work/C200" "$work/C250" "$work/C300" "$work/DS" "$work/none"
  printf '[Sound]\r\nDirectSound=0\r\nDelayTime=200\r\n' >"$work/C200/game.ini"
  printf '; tuned by hand\r\n[Sound]\r\nDirectSound=0\r\nDelayTime=250\r\n\r\n[Video]\r\nUseWMP=1\r\n' >"$work/C250/game.ini"
  printf '[Sound]\nDirectSound=0\nDelayTime=300\n' >"$work/C300/game.ini"
  printf '[Sound]\nDirectSound=1\nDelayTime=200\n' >"$work/DS/game.ini"
  cp "$work/C250/game.ini" "$work/c250.orig"

  # A stored 250 shows what 200 shows; the limit cancels and leaves the file as it was.
  config_run "$work/C200" "$work/c200.png" ""
  config_run "$work/C250" "$work/c250.png" ""
  config_run "$work/C300" "$work/c300.png" ""
  cmp -s "$work/c200.png" "$work/c250.png" || fail "a stored 250 does not show 200ms"
  ! cmp -s "$work/c200.png" "$work/c300.png" || fail "200 and 300 look the same"
  cmp -s "$work/C250/game.ini" "$work/c250.orig" || fail "cancelling changed game.ini"

  # DirectSound greys the delay; Space on the check box ungreys it.
  config_run "$work/DS" "$work/ds.png" ""
  ! cmp -s "$work/ds.png" "$work/c200.png" || fail "DirectSound does not grey the delay"
  config_run "$work/DS" "$work/ds-off.png" "100 keydown 32\n115 keyup 32\n"
  cmp -s "$work/ds-off.png" "$work/c200.png" || fail "turning DirectSound off does not ungrey the delay"
  cmp -s "$work/DS/game.ini" <(printf '[Sound]\nDirectSound=1\nDelayTime=200\n') || fail "the limit wrote game.ini"

  # Esc and a missing file: nothing written. OK keeps every other byte.
  config_run "$work/C250" "$work/esc.png" "100 keydown 27\n"
  cmp -s "$work/C250/game.ini" "$work/c250.orig" || fail "Esc changed game.ini"
  config_run "$work/none" "$work/none.png" "100 keydown 27\n"
  [[ ! -e $work/none/game.ini ]] || fail "Cancel made a game.ini"
  config_run "$work/C250" "$work/ok.png" "100 click 137 152\n"
  cmp -s "$work/C250/game.ini" <(printf '; tuned by hand\r\n[Sound]\r\nDirectSound=0\r\nDelayTime=200\r\n\r\n[Video]\r\nUseWMP=1\r\n') ||
    fail "OK wrote: $(cat -A "$work/C250/game.ini")"

  # A folder that cannot be written: the keys go to the per-user file, which the next start reads.
  # Root writes anywhere, so root runs the player as nobody.
  local as=()
  if (($(id -u) == 0)); then
    command -v setpriv >/dev/null || { echo "setpriv is not installed" >&2; exit 77; }
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  mkdir -p "$work/RO" "$work/cfg" "$work/ro-run" "$work/ro-out"
  chmod 777 "$work/cfg" "$work/ro-run" "$work/ro-out"
  printf '; shipped\n[Sound]\nDirectSound=0\nDelayTime=250\n' >"$work/RO/game.ini"
  cp "$work/RO/game.ini" "$work/ro.orig"
  chmod 444 "$work/RO/game.ini"
  chmod 555 "$work/RO"
  local env_ro=(env XDG_CONFIG_HOME="$work/cfg" XDG_RUNTIME_DIR="$work/ro-run" TMPDIR="$work/ro-out")
  # 'D' focuses the track bar, Right moves it to 300, Enter is OK.
  config_run "$work/RO" "$work/ro-out/ok.png" "100 keydown 68\n130 keydown 39\n160 keydown 13\n" "${env_ro[@]}" "${as[@]}"
  cmp -s "$work/RO/game.ini" "$work/ro.orig" || fail "the read-only game.ini changed"
  local user
  user=$(find "$work/cfg/rukoplayer" -name game.ini 2>/dev/null)
  [[ -n $user && $(cat "$user") == $'[Sound]\nDirectSound=0\nDelayTime=300' ]] ||
    fail "no per-user game.ini with the settings: ${user:-none} $(cat "$user" 2>/dev/null)"
  config_run "$work/RO" "$work/ro-out/again.png" "" "${env_ro[@]}" "${as[@]}"
  cmp -s "$work/ro-out/again.png" "$work/c300.png" || fail "the next start does not read the per-user game.ini"
  chmod 755 "$work/RO"
}

# Message boxes drawn by the player: each as the window shows it (kept as goldens in boxes/,
# looked at once), the same text on stderr, and answers by keyboard and mouse from --input.
message_boxes() {
  [[ -n $demo && -n $tool ]] || { echo "needs the boxes title and rukotool" >&2; exit 77; }
  local goldens=$here/boxes out status
  cd "$work" || exit 2
  box_case() { # NAME STATUS STDERR-LINE ARGS...
    local name=$1 want_status=$2 want_err=$3
    shift 3
    rm -f "$name.png"
    out=$("$player" --headless --snapshot-box "$name.png" "$@" 2>&1)
    status=$?
    [[ $status == "$want_status" ]] || fail "$name: status $status: $out"
    [[ $out == "$want_err" ]] || fail "$name: stderr is '$out', not '$want_err'"
    cmp -s "$name.png" "$goldens/$name.png" || fail "$name: the box differs from $goldens/$name.png"
  }
  # The exit question, Tab to No and Enter: the title goes on to its limit.
  printf '1000 exit\n1100 keydown 9\n1200 keydown 13\n' >tab-enter.input
  box_case exit_en 0 "rukoplay: RukoPlayer デモ: Do you want to exit RukoPlayer デモ?" \
    --input tab-enter.input --until 3000 --snapshot-at "2500:went-on.png" --save-dir s1 "$demo"
  [[ -e went-on.png ]] || fail "No did not let the title go on"
  LC_ALL=ja_JP.UTF-8 box_case exit_ja 0 "rukoplay: RukoPlayer デモ: 「RukoPlayer デモ」を終了しますか？ (do you want to exit?)" \
    --input tab-enter.input --until 3000 --save-dir s1 "$demo"
  # A click on Yes (the box is centred over the 640 x 480 picture) ends the run there; Esc is No.
  printf '1000 exit\n1100 click 280 262\n' >click-yes.input
  rm -f ended.png
  out=$("$player" --headless --input click-yes.input --until 3000 --snapshot-at "2500:ended.png" --save-dir s1 "$demo" 2>&1)
  [[ $? == 1 && ! -e ended.png && $out == *"not written"* ]] || fail "a click on Yes did not end the run: $out"
  printf '1000 exit\n1100 keydown 27\n' >esc.input
  rm -f went-on.png
  "$player" --headless --input esc.input --until 3000 --snapshot-at "2500:went-on.png" --save-dir s1 "$demo" 2>/dev/null &&
    [[ -e went-on.png ]] || fail "Esc did not answer No"
  # A missing title folder: a box of its own, naming the folder, status 1.
  box_case missing 1 "rukoplay: 情報: missing:ファイルがありません インストールし直してください (the file is missing; install the title again)" missing
  # A damaged save, loaded by a title at its start: named by its file and member.
  mkdir -p members damaged refused-src
  cp "$here/../titles/saves_refused/main.rss" refused-src/ && cp "$here/../titles/saves_refused/title.cfg" refused-src/title.ini &&
    "$tool" build refused-src -o refused >/dev/null || fail "cannot build the title that loads a save"
  printf 'junk record, no game' >members/GAMESAVEDATA1
  "$tool" pack members damaged/save.dat >/dev/null || fail "cannot pack the damaged save"
  box_case damaged_save 0 "rukoplay: 警告: damaged/save.dat(GAMESAVEDATA1):このセーブデータは使用できません 終了してください (this save cannot be used; please quit)" \
    --until 1000 --save-dir damaged refused
}

# Damaged inputs: each message names the file (the host path, or the member and its archive),
# and a page that breaks during play ends a headless run with status 1.
damaged_inputs() {
  [[ -n $tool ]] || { echo "needs rukotool" >&2; exit 77; }
  cd "$work" || exit 2
  "$tool" build "$here/../titles/calls" -o base >/dev/null || { fail "cannot build the title"; return; }
  mkdir -p rs && cp "$here/../titles/saves_refused/main.rss" rs/ && cp "$here/../titles/saves_refused/title.cfg" rs/title.ini &&
    "$tool" build rs -o refused >/dev/null || { fail "cannot build the title that loads a save"; return; }
  truncate_file() { head -c 20 "$1" >"$1.cut" && mv "$1.cut" "$1"; }
  garble_file() { python3 -c 'import sys
p = sys.argv[1]; b = bytearray(open(p, "rb").read())
for i in range(8, len(b), 3): b[i] ^= 0x5a
open(p, "wb").write(b)' "$1"; }
  local how file want status out t
  # how | file | what stderr must hold (T is the title folder)
  while IFS='|' read -r how file want; do
    t=$work/t-$how-${file%%.*}
    rm -rf "$t" && cp -r base "$t"
    "${how}_file" "$t/$file"
    out=$("$player" --headless --until 5000 --save-dir "$work/saves" "$t" 2>&1)
    status=$?
    want=${want//T/$t}
    [[ $status == 1 ]] || fail "$how $file: status $status"
    [[ $out == *"$want"* ]] || fail "$how $file: stderr does not name it: $out"
  done <<'EOF_CASES'
truncate|main.rsb|rukoplay: 警告: T/main.rsb:ファイルが破壊されています (the file is damaged)
garble|main.rsb|rukoplay: 警告: T/main.rsb:ファイルが破壊されています (the file is damaged)
truncate|lib.rsb|rukoplay: the scenario stopped: main.rsb(3): T/lib.rsb:ファイルが破壊されています (the file is damaged)
garble|lib.rsb|rukoplay: the scenario stopped: main.rsb(3): T/lib.rsb:ファイルが破壊されています (the file is damaged)
truncate|ruko.rpb|rukoplay: 警告: T/ruko.rpb:ファイルが破壊されています (the file is damaged)
garble|ruko.rpb|rukoplay: 警告: T/ruko.rpb:ファイルが破壊されています (the file is damaged)
truncate|install.dat|rukoplay: 警告: T/install.dat:ファイルが破壊されています (the file is damaged)
garble|install.dat|rukoplay: 警告: T/install.dat:ファイルが破壊されています (the file is damaged)
EOF_CASES

  # An install record that puts the title on a disc: headless, with nobody to insert one, the
  # run gives up after the one question instead of asking for ever.
  rm -rf on-disc && cp -r base on-disc && cp "$here/fixtures/install-on-disc.dat" on-disc/install.dat
  out=$(timeout 60 "$player" --headless --until 5000 --save-dir "$work/saves" on-disc 2>&1)
  status=$?
  [[ $status == 1 && $out == "rukoplay: 情報: ディスクを入れてください (insert the disc)" ]] ||
    fail "a title on a disc: status $status: $out"

  # A damaged member of an archive is named with the archive; a damaged archive by itself.
  mkdir -p members arc
  cp base/* members/ && truncate_file members/lib.rsb
  "$tool" pack members arc/game.dat >/dev/null || fail "cannot pack the archive"
  out=$("$player" --headless --until 5000 --save-dir "$work/saves" arc 2>&1)
  [[ $? == 1 && $out == *"lib.rsb in arc/game.dat:ファイルが破壊されています"* ]] ||
    fail "a damaged member: $out"
  mkdir -p arc2 && "$tool" build "$here/../titles/calls" -o arc2/game.dat >/dev/null && garble_file arc2/game.dat
  out=$("$player" --headless --until 5000 --save-dir "$work/saves" arc2 2>&1)
  [[ $? == 1 && $out == *"arc2/game.dat:ファイルが破壊されています"* ]] || fail "a damaged archive: $out"

  # An archive without the project (as a damaged directory loses its name): named as searched.
  mkdir -p no-project no-project-arc && cp base/* no-project/ && rm no-project/ruko.rpb
  "$tool" pack no-project no-project-arc/game.dat >/dev/null || fail "cannot pack the archive without a project"
  out=$("$player" --headless --until 5000 --save-dir "$work/saves" no-project-arc 2>&1)
  [[ $? == 1 && $out == *"ruko.rpb (no-project-arc/game.dat):ファイルがありません"* ]] ||
    fail "an archive without a project: $out"

  # A save file that is no archive is named by its path.
  mkdir -p bad-save && printf 'no archive here' >bad-save/save.dat
  out=$("$player" --headless --until 1000 --save-dir "$work/bad-save" refused 2>&1)
  [[ $out == "rukoplay: $work/bad-save/save.dat is damaged"* ]] || fail "a damaged save file: $out"

  # Save folders that cannot be written or read are named once, at start (as another user: root
  # may write anywhere).
  if ((EUID == 0)) && command -v setpriv >/dev/null; then
    mkdir -p ro unreadable own
    chmod 555 ro && chmod 333 unreadable && chmod 777 own "$work"
    local folder
    for folder in ro unreadable; do
      out=$(env XDG_RUNTIME_DIR="$work/own" TMPDIR="$work/own" setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$player" --headless --until 1000 --save-dir "$work/$folder" refused 2>&1)
      [[ $out == "rukoplay: 警告: $work/$folder/:データファイルを作成することができません (the data file cannot be created)" ]] ||
        fail "save folder $folder: $out"
    done
  fi
}

# Under Xvfb: a start-up error before the title's window exists shows its box in a window of its
# own (screenshot), Enter answers it, the line on stderr names the folder, and the status is 1.
message_box_window() {
  local tool_
  for tool_ in xvfb-run xdotool import convert; do
    command -v $tool_ >/dev/null || { echo "$tool_ is not installed" >&2; exit 77; }
  done
  cd "$work" || exit 2
  ASAN_OPTIONS=$sdl_asan_options SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 640x400x24" bash -c '
    "$1" "$2/missing" 2>"$2/window.err" &
    player=$!
    for _ in $(seq 300); do xdotool search --name "情報" >/dev/null 2>&1 && break; sleep 0.1; done
    # The box is drawn in the player'"'"'s own time: take screenshots until its caption bar shows.
    for _ in $(seq 100); do
      import -window root "$2/window.png"
      convert "$2/window.png" -format %c histogram:info:- 2>/dev/null | grep -q "#0A246A" && break
      sleep 0.2
    done
    xdotool key --window "$(xdotool search --name "情報" | head -1)" Return
    wait $player
    echo $? >"$2/window.status"' _ "$player" "$work"
  [[ $(cat window.status) == 1 ]] || fail "status $(cat window.status) after the box"
  [[ $(cat window.err) == *"rukoplay: 情報: $work/missing:ファイルがありません"* ]] ||
    fail "stderr does not name the folder: $(cat window.err)"
  # The box's grey face and its dark blue caption bar are on the screen.
  local colours
  colours=$(convert window.png -format %c histogram:info:- 2>/dev/null)
  [[ $colours == *"#D4D0C8"* && $colours == *"#0A246A"* ]] || fail "no box on the screen (window.png)"
}

case $case_name in
second_copy | window_matches_headless | test_pattern_is_repeatable | command_line | signals_end_in_order | display_lost | audio_out | config_dialog | message_boxes | damaged_inputs | message_box_window) "$case_name" ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
((failures == 0))
