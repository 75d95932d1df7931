#!/bin/sh
# The include check on small trees: each case writes a few files, runs the
# check and wants its status and, for a fault, a word of its report.
set -u
check="$(dirname "$0")/check_includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# case NAME WANT(pass|fail) WORD FILE=INCLUDE...: FILE holds #include INCLUDE
# ("..." or <...> as written); a FILE= with nothing after it is empty.
case_() {
  name=$1 want=$2 word=$3
  shift 3
  tree="$work/$name"
  mkdir -p "$tree"
  for spec in "$@"; do
    file=${spec%%=*} inc=${spec#*=}
    mkdir -p "$tree/$(dirname "$file")"
    touch "$tree/$file"
    [ -n "$inc" ] && printf '#include %s\n' "$inc" >>"$tree/$file"
  done
  out=$(sh "$check" "$tree" 2>&1)
  status=$?
  if [ "$want" = pass ] && [ $status -ne 0 ]; then
    echo "FAIL $name: wanted a pass, got: $out"; failed=1
  elif [ "$want" = fail ] && { [ $status -eq 0 ] || ! printf '%s' "$out" | grep -q -- "$word"; }; then
    echo "FAIL $name: wanted a fault naming '$word', got ($status): $out"; failed=1
  else
    echo "ok   $name"
  fi
}

case_ downwards pass "" \
  'cells/screen.h=' 'term/probe.h="cells/screen.h"' \
  'term/curses_terminal.cpp=<ncursesw/curses.h>' 'forms/form.h="term/probe.h"' \
  'panel/testmenu.cpp="forms/form.h"' 'panel/about.cpp="panel/testmenu.h"' 'panel/testmenu.h=' \
  'tests/e2e/pty_harness.h=' 'tests/e2e/a_test.cpp="pty_harness.h"' \
  'bench/meter.cpp="tests/e2e/pty_harness.h"'
case_ backend_to_forms fail "term/guard.cpp (term) includes forms/app.h (forms)" \
  'forms/app.h=' 'term/guard.cpp="forms/app.h"'
case_ cells_to_backend fail "runs upwards" \
  'term/terminal.h=' 'cells/screen.cpp="term/terminal.h"'
case_ forms_to_program fail "runs upwards" \
  'panel/settings.h=' 'forms/form.cpp="panel/settings.h"'
case_ library_to_tests fail "runs upwards" \
  'tests/e2e/pty_harness.h=' 'panel/launch.cpp="tests/e2e/pty_harness.h"'
case_ two_files_both_ways fail "panel/cmdline" \
  'panel/cmdline.h="panel/settings.h"' 'panel/settings.h=' \
  'panel/settings.cpp="panel/cmdline.h"'
case_ loop_of_three fail "cycle" \
  'term/a.h="term/b.h"' 'term/b.h="term/c.h"' \
  'term/c.cpp="term/a.h"' 'term/c.h='
case_ curses_in_forms fail "only the terminal backend" 'forms/controls.cpp=<ncursesw/curses.h>'
case_ curses_in_program fail "only the terminal backend" 'panel/main.cpp=<curses.h>'
# No spelling of a project header hides where it leads.
case_ angle_brackets fail "forms/form.cpp: includes <panel/settings.h>: a header of the project" \
  'panel/settings.h=' 'forms/form.cpp=<panel/settings.h>'
case_ angle_brackets_downwards fail "angle brackets" \
  'forms/form.h=' 'panel/testmenu.cpp=<forms/form.h>'
case_ parent_folder fail "forms/form.cpp (forms) includes panel/settings.h (program)" \
  'panel/settings.h=' 'forms/form.cpp="../panel/settings.h"'
case_ parent_of_the_layers fail "cells/screen.cpp (cells) includes app.h, which is outside" \
  'app.h=' 'cells/screen.cpp="../app.h"'
case_ this_folder fail "term/guard.cpp (term) includes forms/app.h (forms)" \
  'forms/app.h=' 'term/guard.cpp="./forms/app.h"'
case_ blank_in_a_name fail "forms/a form.cpp (forms) includes panel/settings.h" \
  'panel/settings.h=' 'forms/a form.cpp="panel/settings.h"'

# A file git does not know yet is checked as well: the working tree counts.
tree="$work/not_committed"
mkdir -p "$tree/forms" "$tree/panel"
printf '#include "panel/settings.h"\n' >"$tree/forms/form.cpp"
: >"$tree/panel/settings.h"
: >"$tree/forms/form.h"
: >"$tree/gone.h"
if ! git -C "$tree" init -q || ! git -C "$tree" add forms/form.h panel/settings.h gone.h; then
  echo "FAIL not_committed: cannot make a git tree"; failed=1
else
  rm "$tree/gone.h"  # known to git, gone from the working tree
  out=$(sh "$check" "$tree" 2>&1)
  if [ $? -eq 0 ] || ! printf '%s' "$out" | grep -q "forms/form.cpp (forms) includes panel/settings.h"; then
    echo "FAIL not_committed: wanted the new file's fault, got: $out"; failed=1
  elif printf '%s' "$out" | grep -q "gone.h"; then
    echo "FAIL not_committed: a file removed from the working tree was read: $out"; failed=1
  else
    echo "ok   not_committed"
  fi
fi
exit $failed
