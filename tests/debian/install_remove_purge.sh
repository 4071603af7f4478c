#!/bin/sh
# Installs the package for real, removes it and purges it, in a throw-away
# root: a private mount namespace in which the machine's root is the lower
# layer of an overlay whose upper layer is a tmpfs. dpkg and the maintainer
# scripts run chrooted in the overlay; the machine itself is never written.
# Then the upper layer shows everything the three steps left behind.
# Usage: install_remove_purge.sh PACKAGE.deb WITH_WEB(0|1)
set -eu
deb=$(realpath "$1")
with_web=$2
here=$(dirname "$(realpath "$0")")
[ "$(id -u)" = 0 ] || { echo "needs root (a mount namespace and dpkg)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
exec unshare --mount --propagation private sh -eu -c '
  scratch=$1 deb=$2 here=$3 with_web=$4
  mount -t tmpfs tmpfs "$scratch"
  mkdir "$scratch/up" "$scratch/work" "$scratch/root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/up,workdir=$scratch/work" "$scratch/root"
  root=$scratch/root
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  # No systemd runs in there: the scripts must not reach the machine'"'"'s.
  mount -t tmpfs tmpfs "$root/run"
  mount -t tmpfs tmpfs "$root/tmp"
  cp "$deb" "$root/tmp/"
  cp "$here/in_root.sh" "$root/tmp/"
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
    sh /tmp/in_root.sh "/tmp/$(basename "$deb")" "$with_web"
  umount -R "$root/dev" "$root/proc" "$root/run" "$root/tmp"
  # What is left in the upper layer is what the steps changed. Allowed:
  # dpkg'"'"'s own database and log, man-db'"'"'s flag that in_root.sh
  # removes, and the answers (the sysop'"'"'s).
  # A directory that the machine does not have is something left behind;
  # a whiteout (a character device) is a file of the machine deleted.
  cd "$scratch/up"
  left=$(find . -mindepth 1 \
      \( -path ./var/lib/dpkg -o -path ./var/log -o -path ./var/cache/debconf \
         -o -path ./var/lib/man-db/auto-update \
         -o -path ./var/lib/vorla-apply \) -prune -o -print |
    while read -r f; do
      if [ -d "$f" ] && [ ! -L "$f" ] && [ -d "/$f" ]; then continue; fi
      echo "$f"
    done)
  [ -z "$left" ] || { echo "left behind after the purge:"; echo "$left"; exit 1; }
  [ -f "./var/lib/vorla-apply/20261213-040000-4242/VORLA-W.APP" ] ||
    { echo "the answers did not survive the purge"; exit 1; }
  echo "nothing left after the purge but the answers"
' sh "$scratch" "$deb" "$here" "$with_web"
