#!/usr/bin/env bash
# rukotool layout: layout_e2e.sh RUKOTOOL FIXTURES WORKDIR
# Rows and pages of a UTF-8 markup text as a message window lays them out, its pages as PNG, and
# the command's refusals.
set -uo pipefail
tool=$1
fixtures=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

printf '<DIV ALIGN=CENTER>abc def</DIV><BR>\nghi <RUBY VALUE=x>jk</RUBY>\n' >"$work/text.txt"
expected='page 1/2 height 20
  y=0 h=10 x=0 w=40 abc 
  y=10 h=10 x=5 w=30 def
page 2/2 height 25
  y=0 h=10 x=0 w=40 ghi 
  y=10 h=15 x=0 w=20 jk'
out=$("$tool" layout "$work/text.txt" --width 40 --height 25 --cells --size 10 --png "$work/page") ||
  fail "layout --cells"
[[ $out == "$expected" ]] || fail "rows differ: $out"
for n in 1 2; do
  [[ -s $work/page-$n.png ]] || fail "no page-$n.png"
done
[[ -e $work/page-3.png ]] && fail "a third page written"

# A pixel font gives its face and size; characters are measured by its advances (16 each).
"$tool" font --from "$fixtures/msg16.txt" -o "$work/msg16.rft" || fail "font msg16.txt"
printf '三文字と縁' >"$work/kanji.txt"
out=$("$tool" layout "$work/kanji.txt" --width 48 --font "$work/msg16.rft" --line-space 2) || fail "layout --font"
expected='page 1/1 height 34
  y=0 h=16 x=0 w=48 三文字
  y=18 h=16 x=0 w=32 と縁'
[[ $out == "$expected" ]] || fail "pixel-font rows differ: $out"

# Refusals: usage (status 2), unreadable or unconvertible text and damaged fonts (status 1).
"$tool" layout "$work/text.txt" >/dev/null 2>&1
[[ $? == 2 ]] || fail "no --width accepted"
"$tool" layout "$work/none.txt" --width 10 >/dev/null 2>&1
[[ $? == 1 ]] || fail "missing text accepted"
printf '\xff\xfe' >"$work/bad.txt"
"$tool" layout "$work/bad.txt" --width 10 >/dev/null 2>&1
[[ $? == 1 ]] || fail "non-UTF-8 text accepted"
head -c 100 "$work/msg16.rft" >"$work/short.rft"
"$tool" layout "$work/text.txt" --width 10 --font "$work/short.rft" >/dev/null 2>&1
[[ $? == 1 ]] || fail "damaged font accepted"

exit $((failures > 0))
