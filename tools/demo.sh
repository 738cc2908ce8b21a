#!/usr/bin/env bash
# The upgrade on a simulated device: a normal board whose new library image
# outgrew its partition (so the run moves erase blocks), a system disk, and
# the package beside the program, as the upgrade page starts it.
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
devsim="$build/tools/devsim/devsim"
work="$build/demo"
root="$work/root"
pkg="$root/volume1/upd@te"

rm -rf "$work"
mkdir -p "$work/images"
"$devsim" root "$root"
"$devsim" flash build "$root" normal >/dev/null

# New images: the kernel and the ramdisk fit their partitions, the library
# image needs four erase blocks more than its partition has.
head -c $((1536 * 1024)) /dev/urandom > "$work/images/zImage"
head -c $((2560 * 1024)) /dev/urandom > "$work/images/rd.bin"
head -c $((2560 * 1024)) /dev/urandom > "$work/images/AllLib.tgz"
"$devsim" package "$pkg" --version 4.3 --build 1300 --updater "$build/updater" \
  --image zImage="$work/images/zImage" --image rd.bin="$work/images/rd.bin" \
  --image AllLib.tgz="$work/images/AllLib.tgz" >/dev/null

# The system disk: its partition table at /dev/hda (read with the device's
# sfdisk, whose listing differs from Debian's) and its system partition as an
# ext4 file system behind /dev/sda1, where the migration copy goes.
cat > "$root/.devsim/demo-disk.sh" <<'INNER'
set -e
cp -p /usr/sbin/sfdisk /usr/sbin/sfdisk.debian 2>/dev/null || true
cp /.devsim/device-sfdisk /usr/sbin/sfdisk
truncate -s 600M /dev/hda
printf 'label: dos\nunit: sectors\n\n/dev/hda1 : start=63, size=530082, type=83\n/dev/hda2 : start=530145, size=468831, type=82\n/dev/hda3 : start=1000000, size=2048, type=83\n' |
  /usr/sbin/sfdisk.debian -q /dev/hda >/dev/null
mkdir -p /.devsim/images
truncate -s 32M /.devsim/images/sda1.img
mkfs.ext4 -q -F /.devsim/images/sda1.img
loop=$(losetup -f --show /.devsim/images/sda1.img)
rm -f /dev/sda1 && cp -a "$loop" /dev/sda1
echo "$loop" > /.devsim/demo-loop
INNER

# Every progress record as it is written (each overwrites the last in the
# file the upgrade page polls), seen through strace.
cat > "$root/.devsim/demo-run.sh" <<'INNER'
cd /
strace -f -qq -e trace=pwrite64 -e signal=none -s 32 -o /tmp/demo.trace /volume1/upd@te/updater "$@"
rc=$?
sed -n 's/.*pwrite64([0-9]*, "\([APCR]:-*[0-9]*\):      ".*/\1/p' /tmp/demo.trace | tr '\n' ' ' | fold -s -w 78 | sed 's/^/  progress: /'
echo
exit $rc
INNER

cp "$(dirname "$0")/devsim/fakes/sfdisk" "$root/.devsim/device-sfdisk"
"$devsim" run "$root" -- /bin/sh /.devsim/demo-disk.sh
cleanup() { losetup -d "$(cat "$root/.devsim/demo-loop" 2>/dev/null)" 2>/dev/null || true; }
trap cleanup EXIT

echo "== flash before the upgrade"
"$devsim" flash show "$root"
echo
echo "== package $pkg"
sed 's/^/  /' "$pkg/VERSION"
echo
echo "== the upgrade"
set +e
"$devsim" run "$root" --syslog "$work/syslog" -- /bin/sh /.devsim/demo-run.sh
rc=$?
set -e
echo "  exit status $rc"
echo
echo "== flash after the upgrade"
"$devsim" flash show "$root"
echo
echo "== update log (/var/log/kivoupdate.log)"
sed 's/^/  /' "$root/var/log/kivoupdate.log"
echo
echo "== hand-over on the data volume"
ls -l "$root/volume1" | sed 's/^/  /'
echo
echo "== syslog of the run (kept in $work/syslog)"
# The per-partition plan rows, saved copies and steps not yet in place are
# in the file; here the course of the run.
grep -v -e PATCHINFO -e 'command=\[/bin/dd' -e 'not included' -e 'not in place' \
  -e 'updater_main.cpp:[0-9]* \[' "$work/syslog" | sed 's/^<[0-9]*>//' | head -45 | sed 's/^/  /'
exit "$rc"
