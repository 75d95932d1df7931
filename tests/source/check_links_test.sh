#!/bin/sh
# The link check on two small libraries: one that calls into the other from
# below must fail, naming the symbol; the same call from above must pass.
# Usage: check_links_test.sh (CXX, AR and NM name the tools to use)
set -u
check="$(dirname "$0")/check_links.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cxx=${CXX:-c++} ar=${AR:-ar}
failed=0

# lib NAME SOURCE: libNAME.a from the one line of C++.
lib() {
  printf '%s\n' "$2" >"$work/$1.cpp"
  "$cxx" -c -o "$work/$1.o" "$work/$1.cpp" && "$ar" rcs "$work/lib$1.a" "$work/$1.o"
}
lib low 'namespace high { int answer(); } int low_value() { return high::answer(); }' &&
  lib high 'namespace high { int answer() { return 42; } }' &&
  lib base 'int base_value() { return 1; }' &&
  lib top 'int base_value(); int top_value() { return base_value() + 1; }' || {
  echo "FAIL cannot build the libraries"; exit 1
}

out=$(sh "$check" "$work/liblow.a" "$work/libhigh.a" 2>&1)
if [ $? -eq 0 ] || ! printf '%s' "$out" | grep -q 'liblow.a needs .*libhigh.a' ||
  ! printf '%s' "$out" | grep -q 'high::answer()'; then
  echo "FAIL call_upwards: wanted a fault naming high::answer(), got: $out"; failed=1
else
  echo "ok   call_upwards"
fi
out=$(sh "$check" "$work/libbase.a" "$work/libtop.a" 2>&1)
if [ $? -ne 0 ]; then
  echo "FAIL call_downwards: wanted a pass, got: $out"; failed=1
else
  echo "ok   call_downwards"
fi
exit $failed
