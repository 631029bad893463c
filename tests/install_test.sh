#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: the installed program runs on its own (its libraries
# found inside the prefix, also once the prefix is moved, never in the build folder), its desktop
# entry is valid, runs the installed program and handles quendle:// links, and its icon is where
# Icon= names it.
#   tests/install_test.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
source "$(dirname "$0")/scratch_home.sh"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install"; }

# The entry: valid, its program the installed one, a handler of quendle:// links.
entry=$prefix/share/applications/quendle.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" == "$prefix/bin/quendle %u" ] || fail "Exec= is [$exec_line], not the installed program"
grep -qx 'MimeType=x-scheme-handler/quendle;' "$entry" || fail "no x-scheme-handler/quendle in MimeType="
grep -q '^x-scheme-handler/quendle=quendle.desktop;' "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
  fail "the folder's MIME cache does not name the entry for quendle:// links"
icon=$(sed -n 's/^Icon=//p' "$entry")
icons=("$prefix"/share/icons/hicolor/*/apps/"$icon".{svg,png})
found=""
for f in "${icons[@]}"; do [ -s "$f" ] && found=$f; done
if [ -z "$found" ]; then
  fail "no icon [$icon] in the prefix's hicolor theme"
else
  head -c 400 "$found" | grep -q -e '<svg' -e 'PNG' || fail "the icon [$found] is neither SVG nor PNG"
fi

# Moved elsewhere, the copy still finds everything inside itself: nothing it loads comes from the
# build folder, and both halves of the program run (the agents' command line, the app's library).
moved=$scratch/elsewhere
cp -a "$prefix" "$moved"
for f in "$moved/bin/quendle" "$moved"/lib/quendle/*.so; do
  if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then fail "$f looks in the build folder"; fi
  if ldd "$f" | grep -E 'libcorvane|libquendle' | grep -vqF "$moved/"; then
    fail "$f loads Quendle's libraries from outside the prefix: $(ldd "$f" | grep -E 'libcorvane|libquendle')"
  fi
done
out=$("$moved/bin/quendle" status --demo 2>&1)
[ $? -eq 0 ] && [ -n "$out" ] || fail "the moved copy's status --demo: [$out]"
shots=$scratch/shots
mkdir "$shots"
QT_QPA_PLATFORM=offscreen "$moved/bin/quendle" --demo --menubar-shots "$shots" >/dev/null 2>&1 ||
  fail "the moved copy's app did not run"
[ "$(ls "$shots" | wc -l)" -eq 3 ] || fail "the moved copy's app drew [$(ls "$shots")]"

[ "$failures" -eq 0 ] && echo "install: all passed"
exit $((failures > 0))
