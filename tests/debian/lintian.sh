#!/bin/sh
# lintian on the package: not one error or warning (overrides, each with
# its reason, are in debian/*.lintian-overrides).
# Usage: lintian.sh PACKAGE.deb
set -eu
out=$(lintian --fail-on error,warning --display-level '>=warning' --no-tag-display-limit "$1" 2>&1) ||
  { echo "$out"; exit 1; }
echo "$out" | grep -E '^[EW]: ' && exit 1
echo "lintian: no error, no warning"
