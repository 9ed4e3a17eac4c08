#!/usr/bin/env bash
# rukotool media and midi on files made by makemedia: media_e2e.sh RUKOTOOL MAKEMEDIA WORKDIR
set -uo pipefail
tool=$1
make=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$make" vorbis 48000 2 1500 "$work/tone.ogg" 250 || fail "makemedia vorbis"
"$make" wav-msadpcm 22050 1 1000 "$work/tone.wav" || fail "makemedia adpcm"
out=$("$tool" media "$work/tone.ogg") || fail "media tone.ogg: $out"
[[ $out == *"format Ogg Vorbis"* && $out == *"48000 Hz, 2 channels"* && $out == *"length 1500 ms"* ]] ||
  fail "media tone.ogg said: $out"
out=$("$tool" media "$work/tone.wav") || fail "media tone.wav: $out"
[[ $out == *"WAV adpcm_ms"* && $out == *"22050 Hz, 1 channels"* ]] || fail "media tone.wav said: $out"
head -c 100 /dev/urandom >"$work/noise.ogg"
"$tool" media "$work/noise.ogg" >/dev/null 2>&1 && fail "media accepted noise"

"$make" smf "$work/song.mid" || fail "makemedia smf"
out=$("$tool" midi "$work/song.mid" --events) || fail "midi --events: $out"
# Tempo 500000 until tick 960 (1000 ms), 250000 after: tick 1440 falls at 1250 ms, the end at 1750.
[[ $out == *"length 1750 ms"* ]] || fail "midi: $out"
grep -q "1250 ms  tick     1440  track   1  note-off" <<<"$out" || fail "no note-off at 1250 ms: $out"
grep -q "1000 ms  tick      960  track   1  control" <<<"$out" || fail "no pedal at 1000 ms: $out"

# midi make: a song from its text form, through the reader again.
printf 'tempo 90\ntrack tune program 74\n  v70 C5:4 | E5:8 G5 [C4 E4 G4]:2. |\ntrack bass\n  r:4 | C3:1 |\n' >"$work/tune.txt"
"$tool" midi make "$work/tune.txt" "$work/tune.mid" || fail "midi make"
out=$("$tool" midi "$work/tune.mid" --events) || fail "midi --events on the made song: $out"
# 90 a minute: a beat is 666.7 ms; the chord comes on the third beat, the song lasts five beats.
[[ $out == *"length 3333 ms"* ]] || fail "made song: $out"
grep -q "1333 ms  tick      960  track   1  note-on      90 43 46" <<<"$out" || fail "no chord G4 at 1333 ms: $out"
grep -q "667 ms  tick      480  track   2  note-on      91 30 5A" <<<"$out" || fail "no bass C3 at 667 ms: $out"
printf 'track tune\n  C4:4 | D4:2 |\n' >"$work/bad.txt"
out=$("$tool" midi make "$work/bad.txt" "$work/bad.mid" 2>&1) && fail "midi make took a short bar"
[[ $out == *"bad.txt:2: bar 2 holds 2 beats where the time signature wants 4"* && ! -e $work/bad.mid ]] ||
  fail "midi make on a short bar said: $out"

if [[ -e /usr/share/sounds/sf2/TimGM6mb.sf2 ]]; then
  "$tool" midi "$work/song.mid" --render "$work/song.wav" --soundfont /usr/share/sounds/sf2/TimGM6mb.sf2 \
    --from 500 --until 2500 || fail "midi --render"
  size=$(stat -c %s "$work/song.wav" 2>/dev/null || echo 0)
  [[ $size == $((44 + 88200 * 4)) ]] || fail "2000 ms rendered into $size bytes"
fi
((failures == 0))
