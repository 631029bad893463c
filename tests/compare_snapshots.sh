#!/bin/sh
# Renders the seven demo pictures with two builds of quendle under one fixed clock and compares them
# pixel by pixel. Usage: tests/compare_snapshots.sh OLD_QUENDLE NEW_QUENDLE [WORK_DIR]
# Needs faketime and ImageMagick's compare. Prints one line per picture with the number of pixels
# that differ, and exits 1 when any picture differs or is missing.
set -eu
old=$1
new=$2
work=${3:-$(mktemp -d)}
clock="@2026-12-26 14:05:00"

render() {
    rm -rf "$2"
    mkdir -p "$2"
    QT_QPA_PLATFORM=offscreen faketime -f "$clock" "$1" --demo --snapshot "$2" >/dev/null 2>&1
}

render "$old" "$work/before"
render "$new" "$work/after"
status=0
for picture in confirm dark full light menubar-dark menubar-light natural; do
    a="$work/before/$picture.png"
    b="$work/after/$picture.png"
    if [ ! -f "$a" ] || [ ! -f "$b" ]; then
        echo "$picture.png: missing"
        status=1
        continue
    fi
    size_a=$(identify -format '%wx%h' "$a")
    size_b=$(identify -format '%wx%h' "$b")
    if [ "$size_a" != "$size_b" ]; then
        echo "$picture.png: $size_a before, $size_b after"
        status=1
        continue
    fi
    differ=$(compare -metric AE "$a" "$b" "$work/$picture-diff.png" 2>&1 || true)
    echo "$picture.png: $size_a, $differ pixels differ"
    [ "$differ" = "0" ] || status=1
done
echo "pictures in $work"
exit $status
