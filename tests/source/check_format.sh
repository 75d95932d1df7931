#!/bin/sh
# Every C++ source of the tree as the checked-in .clang-format writes it;
# names each file that is not. Usage: check_format.sh [ROOT]
set -eu
cd "${1:-.}"
if [ -d .git ] || [ -f .git ]; then
  files=$(git ls-files -- '*.h' '*.cpp')
else
  files=$(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
fi
# shellcheck disable=SC2086
"${CLANG_FORMAT:-clang-format}" --dry-run -Werror $files
echo "format: every source as .clang-format writes it"
