#!/usr/bin/env bash
# A sound and a movie in a window under Xvfb with SDL's dummy audio driver end on time:
# window_timing.sh RUKOTOOL MAKEMEDIA RUKOPLAY WORKDIR. The title (tests/titles/sound_window)
# measures, against the clock, how far each item's position lags behind the time since its command
# ran: the lag must not grow while it plays, and the end must come soon after the last frame.
# Exit status 77 tells CTest the case was skipped.
set -uo pipefail
tool=$1
make=$2
player=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 77; }

rm -rf "$work"
mkdir -p "$work/src" "$work/run" "$work/tmp"
# Locks, saves and the window's settings stay in the work folder, never in the user's own.
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cp "$here/../titles/sound_window/"*.rss "$work/src/"
cp "$here/../titles/sound_window/title.cfg" "$work/src/title.ini"
# The sounds are made after the build: missing files are warnings here.
"$tool" build "$work/src" -o "$work/title" --allow-missing 2>/dev/null >/dev/null || { echo "cannot build the title" >&2; exit 1; }
# 6 s of tone; a 6 s movie (150 frames at 25 a second) with its sound.
"$make" wav-s16 44100 2 6000 "$work/title/tone.wav" || exit 1
"$make" movie mpeg1 "$work/title/clip.mpg" 150 || exit 1

SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
  xvfb-run -a -s "-screen 0 800x600x24" "$player" --until 60000 --dump-vars "$work/vars.json" "$work/title" \
  >"$work/run.out" 2>&1 || fail "the window run failed: $(cat "$work/run.out")"

var() { sed -n "s/^ *\"$1\": \(-\{0,1\}[0-9]*\).*/\1/p" "$work/vars.json"; }
for item in sound movie; do
  first=$(var ${item}FirstLag)
  last=$(var ${item}LastLag)
  start=$(var ${item}ClockStart)
  end=$(var ${item}ClockEnd)
  length=$(var ${item}Length)
  [[ -n $first && -n $last && -n $end && $end != 0 ]] || { fail "$item: no measures: $(cat "$work/vars.json")"; continue; }
  late=$((end - start - length))
  echo "$item: lag $first ms in the first second, $last ms in the last; the end came $late ms after its length"
  # The start waits for opening the file only; a sound left silent for want of decoded frames
  # starts (and ends) later.
  ((first <= 250)) || fail "$item started $first ms after its command"
  # The position follows the clock: after 5 s it lags as it did in the first second. SDL's dummy
  # driver waits whole milliseconds per buffer, so its pace runs ahead of the clock by some 20 ms
  # in 5 s; a position off the device's rate (another sample rate, say) drifts by hundreds.
  ((last - first <= 40 && first - last <= 40)) || fail "$item drifted from $first to $last ms"
  # The end is seen in the frame after the last frame played and handled in the next.
  ((late - first <= 120)) || fail "$item ended $late ms after its length, $first ms late at its start"
done
((failures == 0))
