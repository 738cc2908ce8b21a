#!/usr/bin/env bash
# Installs, once and only what is missing, every Debian package the project
# needs. The lists are tools/packages/*.txt, one package a line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
want=$(cat "$here"/packages/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
missing=()
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
# The Kerberos packages ask for a default realm; the tests write their own krb5.conf.
echo "krb5-config krb5-config/default_realm string KIVO.TEST" | $SUDO debconf-set-selections 2>/dev/null || true
# The daemons the tests run themselves (slapd, nslcd, winbindd, samba) are not
# started by their install.
policy=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod 755 /usr/sbin/policy-rc.d
  policy=/usr/sbin/policy-rc.d
fi
# The name-service modules add themselves to the host's nsswitch.conf on
# their first install; the tests write the device's own, so this machine's
# name service and resolver are put back as they were.
kept=$(mktemp -d)
for f in nsswitch.conf resolv.conf; do
  [ -f /etc/$f ] && cp -pL /etc/$f "$kept/$f"
done
restore() {
  for f in nsswitch.conf resolv.conf; do
    [ -f "$kept/$f" ] && ! cmp -s "$kept/$f" /etc/$f && $SUDO cp "$kept/$f" /etc/$f
  done
  rm -rf "$kept"
  [ -z "$policy" ] || $SUDO rm -f "$policy"
}
trap restore EXIT
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
