#!/bin/sh
# The format check on small git trees: a file formatted as .clang-format
# writes it passes, one that is not fails, committed or not.
set -u
check="$(dirname "$0")/check_format.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# case NAME WANT(pass|fail) COMMIT(yes|no) FILE TEXT: a git tree with
# .clang-format and FILE holding TEXT, committed or only in the working tree.
case_() {
  name=$1 want=$2 commit=$3 file=$4 text=$5
  tree="$work/$name"
  mkdir -p "$tree"
  printf 'BasedOnStyle: Google\nColumnLimit: 100\n' >"$tree/.clang-format"
  printf '%s' "$text" >"$tree/$file"
  git -C "$tree" init -q || { echo "FAIL $name: cannot make a git tree"; failed=1; return; }
  git -C "$tree" add .clang-format
  [ "$commit" = yes ] && git -C "$tree" add "$file"
  out=$(sh "$check" "$tree" 2>&1)
  status=$?
  if [ "$want" = pass ] && [ $status -ne 0 ]; then
    echo "FAIL $name: wanted a pass, got: $out"; failed=1
  elif [ "$want" = fail ] && { [ $status -eq 0 ] || ! printf '%s' "$out" | grep -q "$file"; }; then
    echo "FAIL $name: wanted a fault naming $file, got ($status): $out"; failed=1
  else
    echo "ok   $name"
  fi
}

formatted='int f() { return 1; }
'
unformatted='int  f( ) {return 1;}
'
case_ committed_formatted pass yes a.cpp "$formatted"
case_ committed_unformatted fail yes a.cpp "$unformatted"
case_ new_formatted pass no a.cpp "$formatted"
case_ new_unformatted fail no a.cpp "$unformatted"
case_ blank_in_a_name fail no "a b.cpp" "$unformatted"
exit $failed
