#!/bin/sh
# The manual page, the installs and the Debian package, checked from outside
# with the system's own tools.
#   package_test.sh manpage PAGE PROGRAM
#   package_test.sh install SOURCE_DIR BUILD_DIR PROGRAM
#   package_test.sh deb BUILD_DIR PROGRAM
set -u

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/meridock-package.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

# The version line of a program: "meridock" and the version.
version_of() {
  line=$("$1" --version) || return 1
  case $line in
    "meridock "[0-9]*.[0-9]*) echo "${line#meridock }" ;;
    *)
      echo "$1 --version printed \"$line\"" >&2
      return 1
      ;;
  esac
}

# The installed tree under ROOT/PREFIX: the program, answering --version with
# VERSION, and its page, compressed, in the first manual section.
check_tree() {
  root=$1 prefix=$2 version=$3
  bin=$root$prefix/bin/meridock
  page=$root$prefix/share/man/man1/meridock.1.gz
  [ -x "$bin" ] || fail "no program at $bin"
  [ -f "$page" ] && gzip -t "$page" || fail "no compressed page at $page"
  v=$(version_of "$bin") && [ "$v" = "$version" ] ||
    fail "$bin does not answer --version with $version"
  # The page is the formatted one, with the version in its footer.
  [ -f "$page" ] && gzip -dc "$page" | grep -q "^\.TH MERIDOCK 1 .*\"meridock $version\"" ||
    fail "$page has no title line for meridock $version"
}

case $1 in
  manpage)
    page=$2 program=$3
    version=$(version_of "$program") || fail "$program does not tell its version"
    out=$(mandoc -T lint -W all "$page" 2>&1) || fail "mandoc -T lint: status $?"
    [ -z "$out" ] || fail "mandoc -T lint says: $out"
    out=$(groff -man -ww -z "$page" 2>&1) || fail "groff: status $?"
    [ -z "$out" ] || fail "groff -ww says: $out"
    text=$(mandoc -T ascii "$page" | sed "s/.\x08//g")
    for word in --dry-run --help --version COMSPEC /bin/sh PATH MERIDOCK.CFG KORMAX.DEF \
      "EXIT STATUS" "meridock $version"; do
      printf '%s\n' "$text" | grep -q -F -e "$word" || fail "the page does not mention $word"
    done
    # Each exit status the program has, under EXIT STATUS.
    statuses=$(printf '%s\n' "$text" | sed -n '/^EXIT STATUS/,/^[A-Z]/p')
    for status in 0 1 2 128+N; do
      printf '%s\n' "$statuses" | grep -q "^ *$status\( \|\$\)" || fail "no exit status $status"
    done
    ;;

  install)
    src=$2 build=$3 program=$4
    version=$(version_of "$program") || fail "$program does not tell its version"
    # The make of `make test` must not lend its job server to this one.
    unset MAKEFLAGS MFLAGS MAKELEVEL
    make -s -C "$src" install BUILD="$build" PREFIX=/opt/md DESTDIR="$scratch/make" \
      >"$scratch/make.log" 2>&1 || {
      cat "$scratch/make.log" >&2
      fail "make install failed"
    }
    check_tree "$scratch/make" /opt/md "$version"
    DESTDIR="$scratch/cmake" cmake --install "$build" --prefix /usr >"$scratch/cmake.log" 2>&1 || {
      cat "$scratch/cmake.log" >&2
      fail "cmake --install failed"
    }
    check_tree "$scratch/cmake" /usr "$version"
    # Nothing lands outside the scratch roots' prefixes.
    extra=$(cd "$scratch" && find make cmake -type f | grep -v -e '^make/opt/md/' -e '^cmake/usr/')
    [ -z "$extra" ] || fail "installed outside the prefix: $extra"
    ;;

  deb)
    build=$2 program=$3
    version=$(version_of "$program") || fail "$program does not tell its version"
    (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out") \
      >"$scratch/cpack.log" 2>&1 || {
      cat "$scratch/cpack.log" >&2
      fail "cpack failed"
    }
    set -- "$scratch"/out/meridock_*.deb
    [ -f "$1" ] || {
      fail "no meridock_*.deb made"
      exit 1
    }
    deb=$1
    [ "$(dpkg-deb -f "$deb" Package)" = meridock ] || fail "Package is not meridock"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
    [ "$(dpkg-deb -f "$deb" Maintainer)" = "MERIDOCK developers <meridock@localhost>" ] ||
      fail "Maintainer is $(dpkg-deb -f "$deb" Maintainer)"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
      fail "Architecture is $(dpkg-deb -f "$deb" Architecture)"
    # Dependencies exactly when the program needs shared libraries.
    depends=$(dpkg-deb -f "$deb" Depends)
    if readelf -d "$program" | grep -q NEEDED; then
      printf '%s' "$depends" | grep -q libc6 || fail "a shared program without Depends on libc6"
    else
      [ -z "$depends" ] || fail "a static program with Depends: $depends"
    fi
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
    want=$(printf '%s\n' ./usr/bin/meridock ./usr/share/man/man1/meridock.1.gz | sort)
    [ "$files" = "$want" ] || fail "the package holds: $files"
    # Owned by root, the program executable by all.
    dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' ||
      fail "files not owned by root"
    dpkg-deb -c "$deb" | grep -q '^-rwxr-xr-x .* \./usr/bin/meridock$' ||
      fail "the program is not rwxr-xr-x"
    dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x failed"
    check_tree "$scratch/root" /usr "$version"
    ;;

  *)
    echo "usage: package_test.sh manpage|install|deb ..." >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $1"
