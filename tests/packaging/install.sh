#!/usr/bin/env bash
# install.sh BUILD-DIR SOURCE-DIR WORK: `cmake --install` into a fresh prefix puts every file in
# its place, the desktop entry and the AppStream metadata pass their validators (each skipped
# with a note when its tool is missing), and the installed player plays the installed demo.
set -uo pipefail
build=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { echo "FAIL: cmake --install failed: $(cat "$work/install.log")" >&2; exit 1; }

for file in bin/rukoplay bin/rukotool share/man/man1/rukoplay.1.gz share/man/man1/rukotool.1.gz \
  share/applications/rukoplayer.desktop share/icons/hicolor/scalable/apps/rukoplayer.svg \
  share/icons/hicolor/256x256/apps/rukoplayer.png share/metainfo/org.rukoplayer.rukoplayer.metainfo.xml \
  share/doc/rukoplayer/player.md share/doc/rukoplayer/copyright share/doc/rukoplayer/changelog.gz \
  share/rukoplayer/demo/install.dat; do
  [[ -s $prefix/$file ]] || fail "$file is not installed"
done
for program in rukoplay rukotool; do
  [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"
done
# Every page of docs/ and every file of the built demo, nothing left out.
(cd "$source/docs" && find . -type f | sort) >"$work/docs.want"
(cd "$prefix/share/doc/rukoplayer" && find . -type f ! -name copyright ! -name changelog.gz | sort) >"$work/docs.got"
cmp -s "$work/docs.want" "$work/docs.got" || fail "docs/ differs from what was installed: $(diff "$work/docs.want" "$work/docs.got" | head -5)"
(cd "$build/demo/title" && find . -type f | sort) >"$work/demo.want"
(cd "$prefix/share/rukoplayer/demo" && find . -type f | sort) >"$work/demo.got"
cmp -s "$work/demo.want" "$work/demo.got" || fail "the demo differs from what was installed: $(diff "$work/demo.want" "$work/demo.got" | head -5)"

# The icon: a PNG of 256 × 256 pixels (width and height are the IHDR's big-endian words).
png=$prefix/share/icons/hicolor/256x256/apps/rukoplayer.png
if [[ -s $png ]]; then
  [[ $(head -c 8 "$png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "the icon is no PNG"
  size=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
  [[ $size == "0 0 1 0 0 0 1 0" ]] || fail "the icon is not 256 × 256: IHDR bytes $size"
fi

if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$prefix/share/applications/rukoplayer.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
  [[ -z $out ]] || fail "desktop-file-validate: $out"
else
  echo "NOTE: desktop-file-validate is not installed (desktop-file-utils); the desktop entry was not validated" >&2
fi
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.rukoplayer.rukoplayer.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
else
  echo "NOTE: appstreamcli is not installed (appstream); the metadata was not validated" >&2
fi
grep -qx 'Exec=rukoplay %f' "$prefix/share/applications/rukoplayer.desktop" || fail "the desktop entry does not start rukoplay with %f"
grep -qx 'Icon=rukoplayer' "$prefix/share/applications/rukoplayer.desktop" || fail "the desktop entry names another icon"
grep -q '^Categories=.*Game;' "$prefix/share/applications/rukoplayer.desktop" || fail "the desktop entry is not in Games"

# The installed programs run from their new place, and the player plays the installed demo.
export XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR"
"$prefix/bin/rukoplay" --version | grep -qE '^rukoplay [0-9]+\.[0-9]+' || fail "the installed rukoplay --version"
"$prefix/bin/rukotool" --version | grep -qE '^rukotool [0-9]+\.[0-9]+' || fail "the installed rukotool --version"
"$prefix/bin/rukoplay" --headless --until 3000 --snapshot "$work/demo.png" "$prefix/share/rukoplayer/demo" \
  >"$work/demo.out" 2>&1 || fail "the installed demo does not play: $(cat "$work/demo.out")"
[[ -s $work/demo.png ]] || fail "the installed demo drew nothing"
# Started with no title, the installed player offers the installed demo (D), which plays as when
# named on the command line.
printf '0 keydown 68\n' >"$work/demo-key.txt"
"$prefix/bin/rukoplay" --headless --start-window --input "$work/demo-key.txt" --until 3000 --save-dir "$work/saves" \
  --snapshot "$work/offered.png" >"$work/offered.out" 2>&1 || fail "the offered demo does not play: $(cat "$work/offered.out")"
"$prefix/bin/rukoplay" --headless --until 3000 --save-dir "$work/saves2" --snapshot "$work/named.png" \
  "$prefix/share/rukoplayer/demo" >"$work/named.out" 2>&1 || fail "the named demo does not play: $(cat "$work/named.out")"
cmp -s "$work/offered.png" "$work/named.png" || fail "the demo the start window offers is not the installed one"
for page in rukoplay rukotool; do
  zcat "$prefix/share/man/man1/$page.1.gz" | cmp -s - "$source/packaging/man/$page.1" ||
    fail "share/man/man1/$page.1.gz is not packaging/man/$page.1"
done

((failures == 0))
