#!/usr/bin/env bash
# manpage.sh PROGRAM MANPAGE [--commands]: every option PROGRAM's --help names (and with
# --commands every command of its list) is documented in MANPAGE; each missing one is named.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1 page=$2 commands=${3:-}
[[ -r $page ]] || { echo "FAIL: $page cannot be read" >&2; exit 1; }
# The page's text with roff's escaped dashes and font changes undone.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(em/-/g' "$page")
options=$("$here/options.sh" "$program") || { echo "FAIL: $program --help failed" >&2; exit 1; }
[[ -n $options ]] || { echo "FAIL: $program --help names no option" >&2; exit 1; }
missing=0
while read -r option; do
  grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|$)" <<<"$text" ||
    { echo "FAIL: $program --help names $option, $page does not" >&2; missing=$((missing + 1)); }
done <<<"$options"
if [[ $commands == --commands ]]; then
  while read -r command; do
    grep -qE "^\.B $command( |$)" <<<"$text" ||
      { echo "FAIL: $program --help lists the command $command, $page has no entry for it" >&2; missing=$((missing + 1)); }
  done < <("$here/options.sh" --commands "$program")
fi
# The page itself must render without complaint.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || { echo "FAIL: $page renders with warnings: $warnings" >&2; missing=$((missing + 1)); }
((missing == 0))
