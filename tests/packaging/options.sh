#!/usr/bin/env bash
# The options a program's --help names, one a line: every word that begins with one or two
# dashes and a letter ("--until", "-o"), without a "=VALUE" part. With --commands, rukotool's
# command names (the first word of each line of its command list) instead.
set -euo pipefail
if [[ ${1:-} == --commands ]]; then
  "$2" --help | sed -n '/^commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p' | sort -u
  exit 0
fi
"$1" --help | grep -oE '(^|[^A-Za-z0-9_/.-])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]*//' | sort -u
