#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
set -e
need=""
# systemd: systemd-socket-activate and systemd-analyze; telnet: a real client in the tests
for p in cmake make g++ pkg-config libgtest-dev libgmock-dev libvterm-dev groff-base mandoc systemd telnet; do
  dpkg -s "$p" >/dev/null 2>&1 || need="$need $p"
done
[ -z "$need" ] && exit 0
echo "installing:$need"
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $need
