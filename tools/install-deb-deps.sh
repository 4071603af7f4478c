#!/bin/sh
# Installs what `make deb` and the package's tests need, when missing:
# debhelper and dpkg-dev to build the package, lintian to check it, the
# build dependencies, and for ARCH arm64 or armhf Debian's cross compiler
# for it and qemu-user to run what it builds.
# Usage: install-deb-deps.sh [ARCH]
set -e
arch=${1:-$(dpkg --print-architecture)}
need=""
case $arch in
  arm64) cross="g++-aarch64-linux-gnu qemu-user" ;;
  armhf) cross="g++-arm-linux-gnueabihf qemu-user" ;;
  *) cross="" ;;
esac
for p in debhelper dpkg-dev lintian cmake g++ make $cross; do
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" = "ii " ] || need="$need $p"
done
[ -z "$need" ] && exit 0
echo "installing:$need"
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=900 $need
