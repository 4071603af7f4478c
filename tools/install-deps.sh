#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# A package counts as there only when dpkg has it installed ("ii"): one that
# was removed but not purged ("rc") still has a status, but no files.
set -e
need=""
# systemd: systemd-socket-activate and systemd-analyze; telnet: a real client in the tests;
# jq: the JSON of --list read by a real parser in the tests;
# websockify, chromium, chromium-driver, python3-selenium: the web terminal and its
# browser tests
for p in cmake make g++ pkg-config libgtest-dev libgmock-dev libvterm-dev groff-base mandoc \
  clang-format git systemd telnet jq websockify chromium chromium-driver python3-selenium; do
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" = "ii " ] || need="$need $p"
done
# npm (with node) builds the web terminal's site and runs its script's tests; a node
# installed some other way, with its npm, does as well.
command -v npm >/dev/null && command -v node >/dev/null || need="$need npm"
[ -z "$need" ] && exit 0
echo "installing:$need"
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $need
