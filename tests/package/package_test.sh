#!/bin/sh
# The manual page, the installs, the Debian package and `make run`, checked
# from outside with the system's own tools.
#   package_test.sh manpage PAGE PROGRAM
#   package_test.sh install SOURCE_DIR BUILD_DIR PROGRAM
#   package_test.sh deb SOURCE_DIR PROGRAM
#   package_test.sh run SOURCE_DIR BUILD_DIR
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
# VERSION, stripped or not as STRIPPED says (yes, no), its page, compressed,
# in the first manual section, and its bash completion where bash-completion
# looks.
check_tree() {
  root=$1 prefix=$2 version=$3 stripped=$4
  bin=$root$prefix/bin/meridock
  page=$root$prefix/share/man/man1/meridock.1.gz
  completion=$root$prefix/share/bash-completion/completions/meridock
  [ -x "$bin" ] || fail "no program at $bin"
  [ -f "$page" ] && gzip -t "$page" || fail "no compressed page at $page"
  v=$(version_of "$bin") && [ "$v" = "$version" ] ||
    fail "$bin does not answer --version with $version"
  # The page is the formatted one, with the version in its footer.
  [ -f "$page" ] && gzip -dc "$page" | grep -q "^\.TH MERIDOCK 1 .*\"meridock $version\"" ||
    fail "$page has no title line for meridock $version"
  if readelf -S "$bin" | grep -q -F .symtab; then has=no; else has=yes; fi
  [ "$has" = "$stripped" ] || fail "$bin: stripped is $has, not $stripped"
  check_completion "$completion"
}

# The completion file, in a real bash: what each command line completes to.
check_completion() {
  [ -f "$1" ] || {
    fail "no completion file at $1"
    return
  }
  got=$(bash --norc --noprofile -c '
    . "$1" || exit 1
    complete -p meridock || exit 1
    for line in "meridock " "meridock --d" "meridock -" "meridock --dry-run --" "meridock x" \
      "meridock --v" "meridock --s" "meridock --stay --d"; do
      read -ra COMP_WORDS <<<"$line"
      case $line in *" ") COMP_WORDS+=("") ;; esac
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      _meridock
      echo "[$line] ${COMPREPLY[*]}"
    done' sh "$1" 2>&1)
  want="complete -F _meridock meridock
[meridock ] --dry-run --stay --help --version
[meridock --d] --dry-run
[meridock -] --dry-run --stay --help --version
[meridock --dry-run --] --stay --help --version
[meridock x] 
[meridock --v] --version
[meridock --s] --stay
[meridock --stay --d] --dry-run"
  [ "$got" = "$want" ] || fail "completion of $1 gives:
$got"
}

# Runs the command line CMD in a pseudo-terminal in folder DIR, with its output
# in OUT, until the panel is up (its last row of controls is drawn), then
# types Ctrl-C; returns CMD's status.
ctrl_c_in_pty() {
  dir=$1 cmd=$2 out=$3
  fifo=$scratch/keys
  rm -f "$fifo" "$out" && mkfifo "$fifo" || return 1
  (cd "$dir" && TERM=xterm exec script -qfec "$cmd" /dev/null <"$fifo" >"$out") &
  pid=$!
  exec 3>"$fifo"
  deadline=$(($(date +%s) + 120))
  until grep -q "Line:" "$out" 2>/dev/null; do
    if [ "$(date +%s)" -gt "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "the panel did not come up:" >&2
      cat "$out" >&2
      kill "$pid" 2>/dev/null
      exec 3>&-
      wait "$pid"
      return 255
    fi
    sleep 0.05
  done
  printf '\003' >&3
  wait "$pid"
  status=$?
  exec 3>&-
  return $status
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
    for word in --dry-run --stay --help --version COMSPEC /bin/sh PATH MERIDOCK.CFG KORMAX.DEF \
      "EXIT STATUS" "meridock $version" ENVIRONMENT TERM NO_COLOR LANG LC_ALL ESCDELAY FILES \
      /usr/share/bash-completion/completions/meridock "unrecognized option"; do
      printf '%s\n' "$text" | grep -q -F -e "$word" || fail "the page does not mention $word"
    done
    case $text in *@*@*) fail "the page holds a placeholder" ;; esac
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
    check_tree "$scratch/make" /opt/md "$version" yes
    make -s -C "$src" install BUILD="$build" PREFIX=/opt/md DESTDIR="$scratch/symbols" \
      KEEP_SYMBOLS=1 >"$scratch/make.log" 2>&1 || {
      cat "$scratch/make.log" >&2
      fail "make install KEEP_SYMBOLS=1 failed"
    }
    check_tree "$scratch/symbols" /opt/md "$version" no
    DESTDIR="$scratch/cmake" cmake --install "$build" --prefix /usr >"$scratch/cmake.log" 2>&1 || {
      cat "$scratch/cmake.log" >&2
      fail "cmake --install failed"
    }
    check_tree "$scratch/cmake" /usr "$version" no
    # Nothing lands outside the scratch roots' prefixes.
    extra=$(cd "$scratch" && find make symbols cmake -type f |
      grep -v -e '^make/opt/md/' -e '^symbols/opt/md/' -e '^cmake/usr/')
    [ -z "$extra" ] || fail "installed outside the prefix: $extra"
    ;;

  deb)
    src=$2 program=$3
    version=$(version_of "$program") || fail "$program does not tell its version"
    # `make deb` in a clean copy of the tree: the files git knows and the new
    # ones it would take, nothing built.
    mkdir "$scratch/src" &&
      (cd "$src" && git ls-files -z -c -o --exclude-standard |
        xargs -0 cp -P --parents -t "$scratch/src") || fail "cannot copy the tree"
    tree() { (cd "$scratch/src" && find . -path ./build -prune -o -print | sort); }
    tree >"$scratch/tree.before"
    unset MAKEFLAGS MFLAGS MAKELEVEL
    make -C "$scratch/src" deb >"$scratch/deb.log" 2>&1 || {
      cat "$scratch/deb.log" >&2
      fail "make deb failed"
    }
    deb=$scratch/src/build/meridock_${version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || {
      fail "no $deb made"
      exit 1
    }
    # The tree is left as it was, the package and its companions in build/.
    tree | diff "$scratch/tree.before" - >&2 || fail "make deb changed the tree"
    [ "$(dpkg-deb -f "$deb" Package)" = meridock ] || fail "Package is not meridock"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
    # One maintainer: the package's, debian/control's and the changelog's.
    maintainer=$(sed -n 's/^Maintainer: //p' "$src/debian/control")
    [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
      fail "Maintainer is $(dpkg-deb -f "$deb" Maintainer), not $maintainer"
    trailer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$src/debian/changelog" | head -n 1)
    [ "$trailer" = "$maintainer" ] || fail "the changelog is signed by $trailer"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
      fail "Architecture is $(dpkg-deb -f "$deb" Architecture)"
    # Linked against the shared ncurses, its Depends from dpkg-shlibdeps.
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libc6 libncursesw6 libtinfo6; do
      printf '%s' "$depends" | grep -q "\b$lib (>= " || fail "no Depends on $lib: $depends"
    done
    # The long description: every line within 80 columns.
    long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
    [ -z "$long" ] || fail "description lines over 80 columns: $long"
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
    want=$(printf '%s\n' ./usr/bin/meridock ./usr/share/man/man1/meridock.1.gz \
      ./usr/share/bash-completion/completions/meridock ./usr/share/doc/meridock/copyright \
      ./usr/share/doc/meridock/changelog.gz | sort)
    [ "$files" = "$want" ] || fail "the package holds: $files"
    dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' ||
      fail "files not owned by root"
    dpkg-deb -c "$deb" | grep -q '^-rwxr-xr-x .* \./usr/bin/meridock$' ||
      fail "the program is not rwxr-xr-x"
    # Debian's own checker, with every tag it has: no error, no warning.
    lintian --pedantic --display-info "$deb" >"$scratch/lintian.log" 2>&1
    cat "$scratch/lintian.log"
    bad=$(grep '^[EW]: ' "$scratch/lintian.log")
    [ -z "$bad" ] || fail "lintian says: $bad"
    # dpkg -i into a scratch root: the program there, and it starts.
    root=$scratch/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" &&
      : >"$root/var/lib/dpkg/status" || fail "no scratch root"
    dpkg --root="$root" --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 || {
      cat "$scratch/dpkg.log" >&2
      fail "dpkg -i failed"
    }
    check_tree "$root" /usr "$version" yes
    readelf -d "$root/usr/bin/meridock" | grep -q 'NEEDED.*libncursesw\.so\.6' ||
      fail "the program is not linked against the shared ncurses"
    "$root/usr/bin/meridock" --bogus >"$scratch/bogus.out" 2>"$scratch/bogus.err"
    [ $? -eq 2 ] || fail "meridock --bogus: status is not 2"
    [ "$(cat "$scratch/bogus.err")" = "meridock: unrecognized option '--bogus'
Try 'meridock --help' for more information." ] ||
      fail "meridock --bogus says: $(cat "$scratch/bogus.err")"
    mkdir "$scratch/cwd"
    ctrl_c_in_pty "$scratch/cwd" "$root/usr/bin/meridock" "$scratch/pty.out"
    status=$?
    [ "$status" -eq 130 ] || fail "the installed panel ended with $status, not 130 after Ctrl-C"
    ;;

  run)
    src=$2 build=$3
    # `make run` as typed in the source folder; the job server of the make
    # that runs the tests is not lent to it.
    unset MAKEFLAGS MFLAGS MAKELEVEL
    ctrl_c_in_pty "$src" "make run BUILD='$build'" "$scratch/run.out"
    status=$?
    [ "$status" -eq 0 ] || fail "make run ended with $status after Ctrl-C"
    said=$(grep -a -e 'directory' -e 'Error' "$scratch/run.out")
    [ -z "$said" ] || fail "make run says: $said"
    ;;
  *)
    echo "usage: package_test.sh manpage|install|deb|run ..." >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $1"
