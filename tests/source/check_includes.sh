#!/bin/sh
# Holds the includes of a source tree to the layers, from the bottom:
#   cells    cells/          the screen's grid, the text codec, the name list
#   term     term/           the terminal backend, the only one with ncurses
#   forms    forms/          controls, forms, focus, the message box
#   program  panel/          the panel and its About box
#   tests    tests/ bench/   anything below; nothing includes them
# A file may include its own layer and the ones below. Files that include
# each other's headers, directly or round a longer loop, are a cycle: a file
# and its header count as one. Prints every fault; fails when there is one.
# Usage: check_includes.sh [ROOT]
set -eu
root=${1:-.}
cd "$root"

if [ -d .git ] || [ -f .git ]; then
  files=$(git ls-files -- '*.h' '*.cpp')
else
  files=$(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
fi

# One line per include: "file<TAB>kind<TAB>name", kind q for "..." and a for <...>.
edges=$(for f in $files; do
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\(["<]\)\([^">]*\)[">].*/\1	\2/p' "$f" |
    while IFS='	' read -r kind name; do
      if [ "$kind" = '"' ]; then
        # A name is taken from the root, else from the including file's folder.
        if [ ! -f "$name" ] && [ -f "$(dirname "$f")/$name" ]; then
          name=$(dirname "$f")/$name
        fi
        printf '%s\tq\t%s\n' "$f" "$name"
      else
        printf '%s\ta\t%s\n' "$f" "$name"
      fi
    done
done)

status=0
faults=$(printf '%s\n' "$edges" | awk -F '\t' '
  function layer(p) {
    if (p ~ /^cells\//) return 0
    if (p ~ /^term\//) return 1
    if (p ~ /^forms\//) return 2
    if (p ~ /^panel\//) return 3
    if (p ~ /^(tests|bench)\//) return 4
    return -1
  }
  BEGIN { split("cells term forms program tests", name, " ") }
  NF < 3 { next }
  $2 == "a" {
    if ($3 ~ /^n?curses(w\/)?|^ncursesw?\/|^term\.h$/ && layer($1) != 1)
      print $1 ": includes <" $3 ">: only the terminal backend (term/) includes ncurses"
    next
  }
  {
    from = layer($1); to = layer($3)
    if (to < 0) next
    if (from < 0) { print $1 ": outside the layers, includes " $3; next }
    if (to > from)
      print $1 " (" name[from + 1] ") includes " $3 " (" name[to + 1] "): the include runs upwards"
  }')
if [ -n "$faults" ]; then
  printf '%s\n' "$faults"
  status=1
fi

# The graph between files, a file and its header as one node, for tsort,
# which names the members of a loop when it meets one.
pairs=$(printf '%s\n' "$edges" | awk -F '\t' '
  NF == 3 && $2 == "q" {
    a = $1; b = $3
    sub(/\.(h|cpp)$/, "", a); sub(/\.(h|cpp)$/, "", b)
    if (a != b) print a, b
  }')
loops=$(printf '%s\n' "$pairs" | tsort 2>&1 >/dev/null) || true
if [ -n "$loops" ]; then
  echo "includes that make a cycle between files (each loop's members):"
  printf '%s\n' "$loops" | sed -e '/input contains a loop/d' -e 's/^tsort: /  /'
  status=1
fi

[ $status -eq 0 ] && echo "includes: every one runs down the layers, no cycle between files"
exit $status
