#!/bin/sh
# Holds the built libraries to the layers: no library needs a symbol that
# only a library above it defines. The libraries come from the bottom up, so
# a call from a lower layer into a higher one is named even where no program
# pulls in the object that makes it. Prints every such symbol; fails when
# there is one.
# Usage: check_links.sh LIBRARY... (NM names the nm to use)
set -eu
nm=${NM:-nm}
[ $# -gt 0 ] || { echo "usage: check_links.sh LIBRARY..." >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Per library: the symbols it defines, and those it needs but defines nowhere
# itself nor below it.
i=0
for lib in "$@"; do
  i=$((i + 1))
  "$nm" -g --defined-only "$lib" | awk 'NF >= 3 { print $3 }' | sort -u >"$work/defined.$i"
  cat "$work"/defined.* | sort -u >"$work/below.$i"
  "$nm" -g --undefined-only "$lib" | awk 'NF >= 2 { print $2 }' | sort -u |
    comm -23 - "$work/below.$i" >"$work/needs.$i"
done

status=0
n=$i
i=0
for lower in "$@"; do
  i=$((i + 1))
  j=$((i + 1))
  while [ $j -le $n ]; do
    eval "higher=\${$j}"
    comm -12 "$work/needs.$i" "$work/defined.$j" >"$work/up"
    if [ -s "$work/up" ]; then
      status=1
      echo "$(basename "$lower") needs what only $(basename "$higher"), above it, defines:"
      "${CXXFILT:-c++filt}" <"$work/up" | sed 's/^/  /'
    fi
    j=$((j + 1))
  done
done
[ $status -eq 0 ] && echo "links: no library needs one above it"
exit $status
