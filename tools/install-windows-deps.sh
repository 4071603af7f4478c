#!/bin/sh
# Installs what the Windows cross build and its tests under wine need, when
# missing: the mingw-w64 compiler (posix threads), wine (64-bit only), and
# the GoogleTest sources (built by the cross build itself).
set -e
need=""
for p in g++-mingw-w64-x86-64-posix wine wine64 googletest; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || need="$need $p"
done
[ -z "$need" ] && exit 0
echo "installing:$need"
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=600 $need
