#!/bin/sh
# `make deb`: the Debian package, built as Debian builds packages (debian/),
# moved with the files dpkg-buildpackage writes beside it from the parent
# folder into BUILD; the tree is cleaned after. The build's whole log goes to
# BUILD/deb.log; the screen gets the packages, any warning in the log and
# lintian's verdict on them, and the last line names the log.
#   scripts/deb.sh BUILD
set -u
build=$1
mkdir -p "$build" || exit 1
log=$build/deb.log

echo "meridock: building the Debian package with dpkg-buildpackage"
if ! dpkg-buildpackage -us -uc -b >"$log" 2>&1; then
  # The errors and warnings, not the compile lines' -Werror=... flags.
  grep -E -i 'error:|warning|CMake Error|\*\*\*' "$log" | head -n 40
  echo "meridock: the package did not build; the build's log is $log"
  exit 1
fi
version=$(dpkg-parsechangelog -S Version) && arch=$(dpkg --print-architecture) || exit 1
for f in meridock_${version}_${arch}.deb meridock-dbgsym_${version}_${arch}.deb \
  meridock_${version}_${arch}.buildinfo meridock_${version}_${arch}.changes; do
  [ ! -e "../$f" ] || mv -f "../$f" "$build/" || exit 1
done
debian/rules clean >>"$log" 2>&1 || {
  echo "meridock: debian/rules clean failed; the build's log is $log"
  exit 1
}
echo "meridock: $build/meridock_${version}_${arch}.deb"
[ ! -e "$build/meridock-dbgsym_${version}_${arch}.deb" ] ||
  echo "meridock: $build/meridock-dbgsym_${version}_${arch}.deb (the program's debug symbols)"
# Compilers, CMake, debhelper, dpkg and perl all say "warning".
grep -i 'warning' "$log"

# lintian on the .changes: both packages and the upload's files. As root it
# also says that it would rather not be; that goes to the log alone.
changes=$build/meridock_${version}_${arch}.changes
echo "== lintian --pedantic $changes" >>"$log"
lintian --pedantic "$changes" >"$build/lintian.out" 2>&1
status=$?
cat "$build/lintian.out" >>"$log"
grep -v -x 'running with root privileges is not recommended!' "$build/lintian.out"
tags=$(grep -c '^[EWPX]: ' "$build/lintian.out")
rm -f "$build/lintian.out"
if [ "$status" -ne 0 ]; then
  echo "lintian --pedantic: the package fails ($tags tags)"
elif [ "$tags" -eq 0 ]; then
  echo "lintian --pedantic: clean (no tag)"
else
  echo "lintian --pedantic: $tags tags, none an error"
fi
echo "meridock: the build's log is $log"
exit "$status"
