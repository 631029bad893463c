#!/usr/bin/env bash
# A short run of the MCP fuzzer must leave no data folder behind, neither in the temporary folder
# it is given nor in /tmp.
#   tests/fuzz_leaves_nothing.sh FUZZER
set -u
shopt -s nullglob
before=(/tmp/quendle-fuzz-*)
tmp="$(mktemp -d)"
TMPDIR="$tmp" "$1" --demo -runs=50 >/dev/null 2>&1
status=$?
left="$(ls -A "$tmp")"
rm -rf "$tmp"
after=(/tmp/quendle-fuzz-*)
if [ "$status" -ne 0 ] || [ -n "$left" ] || [ "${#after[@]}" -gt "${#before[@]}" ]; then
  echo "fuzzer exit status $status; left in its temporary folder: ${left:-nothing};" \
       "data folders in /tmp: ${#before[@]} before, ${#after[@]} after"
  exit 1
fi
