#!/bin/sh
# Every C++ source of the tree as the checked-in .clang-format writes it;
# names each file that is not. The files are those of the working tree: in a
# git tree the ones git knows and the new ones it does not ignore, committed
# or not (a name may hold blanks). Usage: check_format.sh [ROOT]
set -eu
cd "${1:-.}"
list() {
  if [ -d .git ] || [ -f .git ]; then
    git ls-files -z --cached --others --exclude-standard -- '*.h' '*.cpp' | sort -z -u
  else
    find . \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z
  fi
}
# Known to git but gone from the working tree: nothing to check.
list | xargs -0 -r sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done; true' sh |
  xargs -0 -r "${CLANG_FORMAT:-clang-format}" --dry-run -Werror
echo "format: every source as .clang-format writes it"
