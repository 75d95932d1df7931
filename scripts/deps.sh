#!/bin/sh
# Checks for Debian packages (the build packages, or the ones named as
# arguments); installs the missing ones when run as root, otherwise names them
# and stops.
set -e
need="cmake g++ make pkg-config libncurses-dev ncurses-base libgtest-dev libgmock-dev libvterm-dev clang clang-format libclang-rt-14-dev mandoc groff-base locales unicode-data build-essential debhelper dpkg-dev lintian reprotest disorderfs faketime tmux screen xvfb xterm xdotool xclip"
[ $# -gt 0 ] && need="$*"
missing=""
for p in $need; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "meridock: missing packages:$missing" >&2
  echo "meridock: install them with: sudo apt-get install$missing" >&2
  exit 1
fi
echo "meridock: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q </dev/null
apt-get install -y -q --no-install-recommends $missing </dev/null
