#!/bin/sh
# The table of invisible characters is what its generator makes from the
# Unicode data on this machine (Debian's unicode-data), byte for byte.
# Usage: invisible_chars_test.sh ROOT [UNICODE_DIR]; exits 77 (skipped) when
# the data is missing or of another Unicode version than the table.
set -eu
root=$1
data=${2:-/usr/share/unicode}
table=$root/cells/invisible_chars.inc
if [ ! -r "$data/DerivedCoreProperties.txt" ]; then
  echo "skipped: no Unicode data in $data (Debian's unicode-data installs it)"
  exit 77
fi
have=$(sed -n '1s/^# DerivedCoreProperties-\([0-9.]*\)\.txt.*/\1/p' "$data/DerivedCoreProperties.txt")
want=$(sed -n 's/^constexpr const char\* kInvisibleCharsUnicode = "\(.*\)";$/\1/p' "$table")
[ -n "$want" ] || { echo "no Unicode version named in $table"; exit 1; }
if [ "$have" != "$want" ]; then
  echo "skipped: the table is from Unicode $want, $data holds $have;"
  echo "regenerate it with: cells/invisible_chars.sh $data > cells/invisible_chars.inc"
  exit 77
fi
made=$(mktemp)
trap 'rm -f "$made"' EXIT
sh "$root/cells/invisible_chars.sh" "$data" > "$made"
if ! diff -u "$table" "$made"; then
  echo "cells/invisible_chars.inc is not what its generator makes from $data"
  exit 1
fi
echo "invisible characters: the table is Unicode $want's"
