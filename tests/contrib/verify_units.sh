#!/bin/sh
# Checks the systemd units in contrib/systemd with systemd-analyze verify:
# not a word of warning. The service's program is the one just built.
# Usage: verify_units.sh SYSTEMD_ANALYZE PROGRAM SOURCE_DIR
set -eu
analyze=$1
program=$2
units=$3/contrib/systemd
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$units/vorla-apply.socket" "$scratch/"
sed "s|^ExecStart=/usr/local/bin/vorla-apply |ExecStart=$program |" \
  "$units/vorla-apply@.service" >"$scratch/vorla-apply@.service"
grep -q "^ExecStart=$program --telnet" "$scratch/vorla-apply@.service" || {
  echo "the service does not start the program with --telnet"; exit 1; }
cd "$scratch"
out=$("$analyze" verify --man=no ./vorla-apply.socket ./vorla-apply@.service 2>&1) || {
  echo "$out"; exit 1; }
[ -z "$out" ] || { echo "$out"; exit 1; }
