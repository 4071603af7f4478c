#!/bin/sh
# The package's install, removal and purge, run by install_remove_purge.sh
# chrooted in its throw-away root. Usage: in_root.sh PACKAGE.deb WITH_WEB(0|1)
set -eu
deb=$1
with_web=$2
units=/lib/systemd/system
fail() { echo "$*"; exit 1; }

# man-db's trigger would rebuild the whole manual index twice, for minutes:
# it skips that when this flag is gone (in this root only).
rm -f /var/lib/man-db/auto-update

dpkg -i "$deb" >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i failed"; }
[ "$(dpkg-query -W -f='${db:Status-Abbrev}' vorla-apply)" = "ii " ] || fail "not installed"

# The files in place.
[ -x /usr/bin/vorla-apply ] || fail "no /usr/bin/vorla-apply"
version=$(dpkg-query -W -f='${Version}' vorla-apply)
[ "$(/usr/bin/vorla-apply --version)" = "vorla-apply $version" ] ||
  fail "--version says $(/usr/bin/vorla-apply --version), the package is $version"
[ -f /usr/share/man/man1/vorla-apply.1.gz ] || fail "no manual page"
zcat /usr/share/man/man1/vorla-apply.1.gz | grep -q '^\.TH VORLA-APPLY 1' || fail "manual page unreadable"
ls /usr/share/doc/vorla-apply/README.Debian* >/dev/null 2>&1 || fail "no README.Debian"
[ -f /usr/share/doc/vorla-apply/copyright ] || fail "no copyright"
for u in vorla-apply.socket vorla-apply@.service; do
  [ -f "$units/$u" ] || fail "no $units/$u"
done
grep -q '^ExecStart=/usr/bin/vorla-apply --telnet ' "$units/vorla-apply@.service" ||
  fail "the service does not start /usr/bin/vorla-apply --telnet"
if grep -l /usr/local "$units"/vorla-apply*; then fail "a unit names /usr/local"; fi
if [ "$with_web" = 1 ]; then
  [ -f /usr/share/vorla-apply/web/index.html ] || fail "no web page in /usr/share/vorla-apply/web"
fi

# Installed, not enabled and not started: no link to any of them anywhere.
links=$(find /etc/systemd -lname '*vorla-apply*' 2>/dev/null)
[ -z "$links" ] || fail "enabled: $links"
for u in "$units"/vorla-apply*; do
  case $u in *@.service) continue ;; esac
  state=$(systemctl --root=/ is-enabled "$(basename "$u")" 2>&1 || true)
  [ "$state" = disabled ] || [ "$state" = static ] || fail "$(basename "$u") is $state"
done

# The units load without a word from systemd, at their installed paths.
out=$(cd / && systemd-analyze verify --man=no "$units"/vorla-apply* 2>&1) || { echo "$out"; fail "systemd-analyze verify"; }
[ -z "$out" ] || { echo "$out"; fail "systemd-analyze verify has something to say"; }

# A caller's answers, as the socket unit's service leaves them.
mkdir -p /var/lib/vorla-apply/20261213-040000-4242
printf 'NAME -\376 Jo\r\n' >/var/lib/vorla-apply/20261213-040000-4242/VORLA-W.APP

dpkg -r vorla-apply >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -r failed"; }
[ ! -e /usr/bin/vorla-apply ] || fail "the program is left after dpkg -r"
[ -z "$(ls "$units"/vorla-apply* 2>/dev/null)" ] || fail "units left after dpkg -r"
dpkg -P vorla-apply >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -P failed"; }
if dpkg-query -W vorla-apply >/dev/null 2>&1; then
  [ -z "$(dpkg-query -W -f='${db:Status-Abbrev}' vorla-apply)" ] ||
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' vorla-apply)" = "pn " ] || fail "dpkg still knows it"
fi
echo "installed, checked, removed and purged"
