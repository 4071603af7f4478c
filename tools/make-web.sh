#!/bin/sh
# Assembles the web terminal's site: the page, its script and style, and
# xterm.js with its CSS, installed by `npm ci` at the version package-lock.json
# pins. Everything the page loads is in the site; it fetches nothing else.
# Usage: make-web.sh BUILD_DIR   (makes BUILD_DIR/web-npm and BUILD_DIR/web)
set -eu
src=$(cd "$(dirname "$0")/../contrib/web" && pwd)
build=$1
npm_dir=$build/web-npm
site=$build/web
command -v npm >/dev/null || { echo "make web needs npm (Debian package npm)"; exit 1; }
mkdir -p "$npm_dir"
# npm ci again only when the pinned versions changed.
if ! cmp -s "$src/package-lock.json" "$npm_dir/package-lock.json" ||
  [ ! -f "$npm_dir/node_modules/@xterm/xterm/lib/xterm.js" ]; then
  cp "$src/package.json" "$src/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
fi
rm -rf "$site.new"
mkdir -p "$site.new"
cp "$src/index.html" "$src/vorla.js" "$src/vorla.css" "$src/telnet.js" "$site.new/"
cp "$npm_dir/node_modules/@xterm/xterm/lib/xterm.js" \
  "$npm_dir/node_modules/@xterm/xterm/css/xterm.css" "$site.new/"
cp "$npm_dir/node_modules/@xterm/xterm/LICENSE" "$site.new/xterm.LICENSE"
rm -rf "$site"
mv "$site.new" "$site"
echo "$site"
