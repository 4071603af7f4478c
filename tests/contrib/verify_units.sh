#!/bin/sh
# Checks the systemd units in contrib/systemd with systemd-analyze verify:
# not a word of warning. The services' program is the one just built.
# Usage: verify_units.sh SYSTEMD_ANALYZE PROGRAM SOURCE_DIR
set -eu
analyze=$1
program=$2
units=$3/contrib/systemd
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$units"/*.socket "$units"/*.service "$scratch/"
for service in vorla-apply@.service vorla-apply-local@.service; do
  sed "s|^ExecStart=/usr/local/bin/vorla-apply |ExecStart=$program |" \
    "$units/$service" >"$scratch/$service"
  grep -q "^ExecStart=$program --telnet" "$scratch/$service" || {
    echo "$service does not start the program with --telnet"; exit 1; }
done
# The web terminal: websockify takes its listening socket from systemd and
# passes callers to the local socket the program's socket unit listens on.
local_socket=$(sed -n 's/^ListenStream=//p' "$units/vorla-apply-local.socket")
grep -q -- "--inetd .*--unix-target=$local_socket\$" "$units/vorla-apply-web.service" || {
  echo "vorla-apply-web.service does not pass callers to $local_socket"; exit 1; }
cd "$scratch"
out=$("$analyze" verify --man=no ./*.socket ./*.service 2>&1) || {
  echo "$out"; exit 1; }
[ -z "$out" ] || { echo "$out"; exit 1; }
