#!/bin/sh
# The manual page, the installs, the Debian packages and `make run`, checked
# from outside with the system's own tools.
#   package_test.sh manpage PAGE PROGRAM
#   package_test.sh install SOURCE_DIR BUILD_DIR PROGRAM
#   package_test.sh deb SOURCE_DIR PROGRAM
#   package_test.sh source SOURCE_DIR OUT_DIR     (leaves the source package in OUT_DIR)
#   package_test.sh reprotest OUT_DIR             (builds that source package twice)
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
  # In a folder of scenes, one name with a blank: after --scene the names
  # come one each, whole; "=" stands for the word bash splits --scene=a at.
  scenes=$scratch/scenes
  mkdir -p "$scenes" && : >"$scenes/a b.kmx" && : >"$scenes/ab.kmx" && : >"$scenes/c.kmx"
  got=$(cd "$scenes" && bash --norc --noprofile -c '
    . "$1" || exit 1
    complete -p meridock || exit 1
    for line in "meridock " "meridock --d" "meridock -" "meridock --dry-run --" "meridock x" \
      "meridock --v" "meridock --p" "meridock --scene a" "meridock --print --scene = c" \
      "meridock --scene a.kmx --" "meridock --st" "meridock --stay --d"; do
      read -ra COMP_WORDS <<<"$line"
      case $line in *" ") COMP_WORDS+=("") ;; esac
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      _meridock
      # File names come in the folder'\''s order: sorted here.
      case $line in
        *--scene*[a-z]) echo "[$line] $(printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd "|")" ;;
        *) echo "[$line] $(IFS="|" && echo "${COMPREPLY[*]}")" ;;
      esac
    done' sh "$1" 2>&1)
  want="complete -F _meridock meridock
[meridock ] --dry-run|--stay|--print|--scene|--help|--version
[meridock --d] --dry-run
[meridock -] --dry-run|--stay|--print|--scene|--help|--version
[meridock --dry-run --] --stay|--print|--scene|--help|--version
[meridock x] 
[meridock --v] --version
[meridock --p] --print
[meridock --scene a] a b.kmx|ab.kmx
[meridock --print --scene = c] c.kmx
[meridock --scene a.kmx --] --dry-run|--stay|--print|--help|--version
[meridock --st] --stay
[meridock --stay --d] --dry-run"
  [ "$got" = "$want" ] || fail "completion of $1 gives:
$got"
}

# A clean copy of the source tree SRC in DEST: the files git knows and the
# new ones it would take, nothing built.
copy_tree() {
  mkdir -p "$2" &&
    (cd "$1" && git ls-files -z -c -o --exclude-standard |
      xargs -0 cp -P --parents -t "$2") || fail "cannot copy the tree"
}

# lintian with every tag it has on FILES, its findings shown: an error or a
# warning fails.
lint() {
  lintian --pedantic --display-info "$@" >"$scratch/lintian.log" 2>&1
  grep -v -x 'running with root privileges is not recommended!' "$scratch/lintian.log"
  bad=$(grep '^[EW]: ' "$scratch/lintian.log")
  [ -z "$bad" ] || fail "lintian says: $bad"
}

# Every test of debian/tests/control in the source tree SRC, run as
# autopkgtest runs it, with the package installed under ROOT first on PATH:
# from the top of the tree, with a scratch AUTOPKGTEST_TMP and
# AUTOPKGTEST_ARTIFACTS, failing on any output to standard error (no test
# has the restriction allow-stderr).
run_autopkgtests() {
  src=$1 root=$2 control=$1/debian/tests/control
  other=$(grep -v -e '^Tests:' -e '^Depends:' -e '^ *$' -e '^#' "$control")
  [ -z "$other" ] || fail "debian/tests/control has what this runner does not do: $other"
  names=$(sed -n 's/^Tests://p' "$control" | tr ',' ' ')
  [ -n "$names" ] || fail "debian/tests/control names no test"
  for name in $names; do
    dir=$scratch/autopkgtest/$name
    mkdir -p "$dir/tmp" "$dir/artifacts"
    (cd "$src" && PATH="$root/usr/bin:$PATH" AUTOPKGTEST_TMP="$dir/tmp" \
      AUTOPKGTEST_ARTIFACTS="$dir/artifacts" "debian/tests/$name") >"$dir/out" 2>"$dir/err"
    status=$?
    cat "$dir/out"
    [ "$status" -eq 0 ] || fail "debian/tests/$name ended with status $status"
    [ ! -s "$dir/err" ] || fail "debian/tests/$name wrote to standard error: $(cat "$dir/err")"
  done
}

# Runs the command line CMD in a pseudo-terminal in folder DIR, with its output
# in OUT, until the panel is up (its last row of controls is drawn), then
# types KEYS (printf's format; Ctrl-C when not given); returns CMD's status.
ctrl_c_in_pty() {
  dir=$1 cmd=$2 out=$3 keys=${4:-'\003'}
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
  printf "$keys" >&3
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
    for word in --dry-run --stay --print --scene FILE F1 "Continue trace" "Save buffer on" \
      --help --version COMSPEC /bin/sh PATH MERIDOCK.CFG KORMAX.DEF \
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
    # `make deb` in a clean copy of the tree.
    copy_tree "$src" "$scratch/src"
    tree() { (cd "$scratch/src" && find . -path ./build -prune -o -print | sort); }
    tree >"$scratch/tree.before"
    unset MAKEFLAGS MFLAGS MAKELEVEL
    (cd "$scratch/src" && make deb) >"$scratch/deb.out" 2>&1 || {
      cat "$scratch/deb.out" >&2
      fail "make deb failed"
    }
    arch=$(dpkg --print-architecture)
    deb=$scratch/src/build/meridock_${version}_$arch.deb
    [ -f "$deb" ] || {
      fail "no $deb made"
      exit 1
    }
    # What make deb says: the packages, lintian's verdict, no warning; the
    # build's log in a file that its last line names.
    cat "$scratch/deb.out"
    lines=$(wc -l <"$scratch/deb.out")
    [ "$lines" -le 10 ] || fail "make deb printed $lines lines"
    grep -q -x "meridock: build/meridock_${version}_$arch.deb" "$scratch/deb.out" ||
      fail "make deb does not name the package"
    grep -q -x "lintian --pedantic: clean (no tag)" "$scratch/deb.out" ||
      fail "make deb gives no clean verdict of lintian"
    ! grep -i warning "$scratch/deb.out" || fail "make deb warns"
    log=$(tail -n 1 "$scratch/deb.out" | sed -n "s/^meridock: the build's log is //p")
    [ "$log" = build/deb.log ] || fail "the last line does not name the log under build/"
    grep -q "^dpkg-buildpackage: info: binary-only upload" "$scratch/src/build/deb.log" ||
      fail "build/deb.log is not the build's log"
    ! grep -i -e 'CMake Warning' -e 'warning:' "$scratch/src/build/deb.log" ||
      fail "the build's log holds a warning"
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
    dpkg-deb -c "$deb" | grep '^-rwxr-xr-x .* \./usr/bin/meridock$' >/dev/null ||
      fail "the program is not rwxr-xr-x"
    # Debian's own checker on the upload: both packages together, so that it
    # can tell where the debug package's doc link points.
    lint "$scratch/src/build/meridock_${version}_$arch.changes"
    # dpkg -i into a scratch root: the program there, and it starts.
    root=$scratch/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" &&
      : >"$root/var/lib/dpkg/status" || fail "no scratch root"
    # dpkg looks for ldconfig and start-stop-daemon on PATH, and a plain
    # user's PATH has no sbin folders.
    PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin \
      dpkg --root="$root" --force-depends,not-root -i "$deb" >"$scratch/dpkg.log" 2>&1 || {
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
    # The package's own tests, as Debian's CI would run them on it.
    run_autopkgtests "$scratch/src" "$root"
    ;;

  source)
    src=$2 out=$3
    # The source package of a clean copy of the tree, with build folders in
    # it that the package must leave out.
    rm -rf "$out" && copy_tree "$src" "$out/src"
    mkdir "$out/src/build" "$out/src/build-asan" && touch "$out/src/build/meridock" \
      "$out/src/build-asan/meridock" || fail "cannot plant the build folders"
    version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version) || fail "no version"
    unset MAKEFLAGS MFLAGS MAKELEVEL
    (cd "$out/src" && dpkg-buildpackage -us -uc -S) >"$scratch/source.log" 2>&1 || {
      cat "$scratch/source.log" >&2
      fail "dpkg-buildpackage -S failed"
      exit 1
    }
    dsc=$out/meridock_$version.dsc
    # Its tarball holds the tree as git has it, but .gitignore.
    (cd "$src" && git ls-files -c -o --exclude-standard | grep -v -x .gitignore | sort) \
      >"$scratch/want"
    tar -tJf "$out/meridock_$version.tar.xz" | sed -n 's|^[^/]*/||; /[^/]$/p' | sort >"$scratch/got"
    diff "$scratch/want" "$scratch/got" >&2 || fail "the source tarball is not the tree"
    # Debian's CI finds the package's tests.
    grep -q -x 'Testsuite: autopkgtest' "$dsc" || fail "$dsc names no autopkgtest"
    lint "$dsc" "$out/meridock_${version}_source.changes"
    ;;

  reprotest)
    out=$2
    dsc=$(echo "$out"/meridock_*.dsc)
    [ -f "$dsc" ] || {
      fail "no source package in $out"
      exit 1
    }
    # reprotest's default variations, where this machine can make them:
    # user_group needs sudo and a second account to build as, which the test
    # does not make; disorderfs (fileordering) needs FUSE, domain_host a user
    # namespace.
    vary=-user_group
    mkdir "$scratch/a" "$scratch/b"
    if ! disorderfs -q "$scratch/a" "$scratch/b" >/dev/null 2>&1; then
      echo "not varied: fileordering (disorderfs cannot mount here)"
      vary=$vary,-fileordering
    elif ! fusermount -u "$scratch/b"; then
      fail "cannot unmount a disorderfs"
    fi
    if ! unshare -r --uts true 2>/dev/null; then
      echo "not varied: domain_host (no user namespace here)"
      vary=$vary,-domain_host
    fi
    # The locales variation builds under LC_ALL=et_EE.UTF-8, whose sorting
    # differs from C's; the test makes it if the system has not.
    export LOCPATH="$scratch/locales"
    mkdir "$LOCPATH" && ln -s /usr/lib/locale/C.utf8 "$LOCPATH/C.utf8" &&
      localedef -i et_EE -f UTF-8 "$LOCPATH/et_EE.UTF-8" 2>/dev/null ||
      fail "localedef (Debian's locales) cannot make et_EE.UTF-8"
    unset MAKEFLAGS MFLAGS MAKELEVEL
    export TMPDIR="$scratch" DEB_BUILD_OPTIONS=parallel=2
    reprotest --verbosity=1 --no-diffoscope --vary="$vary" --store-dir="$scratch/store" \
      "$dsc" >"$scratch/reprotest.log" 2>&1
    status=$?
    echo "variations:"
    sed -n 's/^INFO:reprotest.build:\([A-Z_]* variation: .*\)/  \1/p' "$scratch/reprotest.log"
    grep '^WARNING' "$scratch/reprotest.log"
    if [ "$status" -ne 0 ] || ! grep -q -x 'Reproduction successful' "$scratch/reprotest.log"; then
      tail -n 60 "$scratch/reprotest.log" >&2
      rm -rf "$out/reprotest" && cp -a "$scratch/store" "$out/reprotest" 2>/dev/null &&
        echo "both builds' packages: $out/reprotest" >&2
      fail "reprotest: status $status"
    fi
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
    # GO with a renderer's command that ends with 3: make fails with the
    # panel's status, 3, as its error. The keys: Tab to File:, a name, six
    # Shift-Tabs back round to GO, Enter.
    printf '#!/bin/sh\nexit 3\n' >"$scratch/exit3" && chmod +x "$scratch/exit3"
    ctrl_c_in_pty "$src" "COMSPEC='$scratch/exit3' make run BUILD='$build'" "$scratch/go.out" \
      '\t\tscene.kmx\033[Z\033[Z\033[Z\033[Z\033[Z\033[Z\r'
    status=$?
    [ "$status" -eq 2 ] || fail "make run ended with $status after GO, not make's 2"
    said=$(grep -a -o 'make: .*' "$scratch/go.out")
    case $said in
      *"] Error 3"*) ;;
      *) fail "make run after GO says: $said" ;;
    esac
    ;;
  *)
    echo "usage: package_test.sh manpage|install|deb|source|reprotest|run ..." >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $1"
