#!/bin/sh
# The programs the benchmark compares the panel with, from Debian. Installs
# the missing ones when run as root, otherwise names them and stops.
set -e
need="dialog whiptail"
missing=""
for p in $need; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "meridock bench: missing packages:$missing" >&2
  echo "meridock bench: install them with: sudo apt-get install$missing" >&2
  exit 1
fi
echo "meridock bench: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q </dev/null
apt-get install -y -q --no-install-recommends $missing </dev/null
