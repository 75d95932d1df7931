#!/bin/sh
# Holds the includes of a source tree to the layers, from the bottom:
#   cells    cells/          the screen's grid, the text codec, the name list
#   term     term/           the terminal backend, the only one with ncurses
#   forms    forms/          controls, forms, focus, the message box
#   program  panel/          the panel and its About box
#   tests    tests/ bench/   anything below; nothing includes them
# A file may include its own layer and the ones below, a project header only
# as "..." (a name in <...> that is one of the tree's files, or that starts
# with a layer's folder, is a fault), and nothing of the tree outside the
# layers. A "..." name is looked up as the compiler does, in the including
# file's folder and then at the root, with "." and ".." taken out, so no
# spelling of a path hides where it leads. Files that include each other's
# headers, directly or round a longer loop, are a cycle: a file and its header
# count as one. The files are those of the working tree: in a git tree the
# ones git knows and the new ones it does not ignore, committed or not.
# Prints every fault; fails when there is one.
# Usage: check_includes.sh [ROOT]
set -eu
root=${1:-.}
cd "$root"

if [ -d .git ] || [ -f .git ]; then
  files=$(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' | sort -u)
else
  files=$(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
fi

# One line per file ("f<TAB>file"), then one per include:
# "i<TAB>file<TAB>kind<TAB>name", kind q for "..." and a for <...>.
listing=$(printf '%s\n' "$files" | while IFS= read -r f; do
  [ -f "$f" ] || continue  # known to git, gone from the working tree
  printf 'f\t%s\n' "$f"
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\(["<]\)\([^">]*\)[">].*/\1	\2/p' "$f" |
    while IFS='	' read -r kind name; do
      if [ "$kind" = '"' ]; then kind=q; else kind=a; fi
      printf 'i\t%s\t%s\t%s\n' "$f" "$kind" "$name"
    done
done)

# The includes resolved to the tree's files: "file<TAB>kind<TAB>target",
# target empty where the name is none of them (a system header).
edges=$(printf '%s\n' "$listing" | awk -F '\t' '
  # A path without "." and "..", or "" where it leaves the root.
  function normal(p,    n, part, i, out, k, stack) {
    n = split(p, part, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (part[i] == "" || part[i] == ".") continue
      if (part[i] == "..") { if (k == 0) return ""; k--; continue }
      stack[++k] = part[i]
    }
    out = ""
    for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") stack[i]
    return out
  }
  function folder(p) { return sub(/\/[^\/]*$/, "", p) ? p : "" }
  $1 == "f" { known[$2] = 1; next }
  $1 == "i" { n++; from[n] = $2; kind[n] = $3; name[n] = $4 }
  END {
    for (i = 1; i <= n; i++) {
      target = ""
      top = normal(name[i])
      if (kind[i] == "q") {
        dir = folder(from[i])
        here = normal((dir == "" ? "" : dir "/") name[i])
        if (here != "" && here in known) target = here
        else if (top != "" && top in known) target = top
      } else if (top in known || top ~ /^(cells|term|forms|panel|tests|bench)\//) {
        target = top
      }
      print from[i] "\t" kind[i] "\t" target "\t" name[i]
    }
  }')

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
  NF < 4 { next }
  $2 == "a" && $4 ~ /^n?curses(w\/)?|^ncursesw?\/|^term\.h$/ && layer($1) != 1 {
    print $1 ": includes <" $4 ">: only the terminal backend (term/) includes ncurses"
    next
  }
  $3 == "" { next }
  {
    if ($2 == "a")
      print $1 ": includes <" $4 ">: a header of the project in angle brackets; write \"" $3 "\""
    from = layer($1); to = layer($3)
    if (from < 0) { print $1 ": outside the layers, includes " $3; next }
    if (to < 0) { print $1 " (" name[from + 1] ") includes " $3 ", which is outside the layers"; next }
    if (to > from)
      print $1 " (" name[from + 1] ") includes " $3 " (" name[to + 1] "): the include runs upwards"
  }')
if [ -n "$faults" ]; then
  printf '%s\n' "$faults"
  status=1
fi

# The graph between files, a file and its header as one node, for tsort,
# which names the members of a loop when it meets one (a blank in a name
# goes to tsort as \040).
pairs=$(printf '%s\n' "$edges" | awk -F '\t' '
  NF >= 3 && $3 != "" {
    a = $1; b = $3
    sub(/\.(h|cpp)$/, "", a); sub(/\.(h|cpp)$/, "", b)
    gsub(/ /, "\\040", a); gsub(/ /, "\\040", b)
    if (a != b) print a, b
  }')
loops=$(printf '%s\n' "$pairs" | tsort 2>&1 >/dev/null) || true
if [ -n "$loops" ]; then
  echo "includes that make a cycle between files (each loop's members):"
  printf '%s\n' "$loops" | sed -e '/input contains a loop/d' -e 's/^tsort: /  /' -e 's/\\040/ /g'
  status=1
fi

[ $status -eq 0 ] && echo "includes: every one runs down the layers, no cycle between files"
exit $status
