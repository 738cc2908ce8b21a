#!/usr/bin/env bash
# The upgrade on a simulated device: a normal board whose new library image
# outgrew its partition (so the run moves erase blocks), a system disk, and
# the package beside the program, as the upgrade page starts it. Ends with a
# summary of what changed.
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

# The system partition takes the migration copy (zImage, rd.bin, updater,
# VERSION): their size, and a quarter more and 16 MiB for the file system's
# own blocks and journal.
copy_bytes=$(cat "$pkg/zImage" "$pkg/rd.bin" "$pkg/updater" "$pkg/VERSION" | wc -c)
sda1_mb=$((copy_bytes / 1048576 * 5 / 4 + 16))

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
truncate -s "$1M" /.devsim/images/sda1.img
mkfs.ext4 -q -F /.devsim/images/sda1.img
INNER

# Every progress record as it is written (each overwrites the last in the
# file the upgrade page polls), seen through strace.
cat > "$root/.devsim/demo-run.sh" <<'INNER'
cd /
# A sanitizer build's leak check cannot run under a tracer and would end a
# good run with status 1: it is left to the test suite.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
strace -f -qq -e trace=pwrite64 -e signal=none -s 32 -o /tmp/demo.trace /volume1/upd@te/updater "$@"
rc=$?
sed -n 's/.*pwrite64([0-9]*, "\([APCR]:-*[0-9]*\):      ".*/\1/p' /tmp/demo.trace > /tmp/demo.progress
tr '\n' ' ' < /tmp/demo.progress | fold -s -w 78 | sed 's/^/  progress: /'
echo
exit $rc
INNER

# What the migration copy left on the system partition.
cat > "$root/.devsim/demo-copy.sh" <<'INNER'
mkdir -p /tmp/demo-sysdisk
mount -o ro /dev/sda1 /tmp/demo-sysdisk || exit 1
ls -ln /tmp/demo-sysdisk/.kivo/patch 2>/dev/null
umount /tmp/demo-sysdisk
INNER

cp "$(dirname "$0")/devsim/fakes/sfdisk" "$root/.devsim/device-sfdisk"
"$devsim" run "$root" -- /bin/sh /.devsim/demo-disk.sh "$sda1_mb"
# Through devsim, as the tests take theirs: the root's /dev holds only the
# loop nodes there were when it was entered.
"$devsim" loop "$root" /.devsim/images/sda1.img /dev/sda1 >/dev/null
cleanup() { "$devsim" loop "$root" --detach /dev/sda1 2>/dev/null || true; }
trap cleanup EXIT

echo "== flash before the upgrade"
"$devsim" flash show "$root" | tee "$work/flash.before"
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
"$devsim" flash show "$root" | tee "$work/flash.after"
echo
echo "== update log (/var/log/kivoupdate.log)"
sed 's/^/  /' "$root/var/log/kivoupdate.log"
echo
echo "== hand-over on the data volume"
ls -l "$root/volume1" | sed 's/^/  /'
echo
echo "== syslog of the run (kept in $work/syslog)"
# The per-partition plan rows, saved copies and steps not yet in place are
# in the file; here the course of the run. Lines that read as failures but
# belong to a run on this machine are marked.
grep -v -e PATCHINFO -e 'command=\[/bin/dd' -e 'not included' -e 'not in place' \
  -e 'updater_main.cpp:[0-9]* \[' "$work/syslog" | sed 's/^<[0-9]*>//' | head -45 |
  awk '{ note = "" }
    /fail to malloc mtd driver buffer, error = 38/ {
      note = "expected: this kernel has no flash-buffer call (38 is ENOSYS); the run goes on" }
    /KVLIBCFileGetKeyValue\(\) failed!!/ {
      note = "expected: a configuration step looks for a setting this simulated device lacks" }
    /Failed to get MTU Value/ { note = "expected: the simulated device stores no eth0 MTU" }
    { print "  " $0; if (note != "") print "      ^ " note }'

copy=$("$devsim" run "$root" -- /bin/sh /.devsim/demo-copy.sh | awk 'NR > 1 { print $5, $9 }' || true)

echo
echo "== summary"
case $rc in
  0) outcome="the upgrade succeeded" ;;
  1) outcome="the starting folder could not be opened" ;;
  2) outcome="the starting folder could not be entered again" ;;
  3) outcome="the package folder could not be entered" ;;
  5) outcome="the system disk could not be mounted" ;;
  6) outcome="the device's version is unreadable" ;;
  7) outcome="the package's VERSION is missing or unreadable" ;;
  8) outcome="the device's model is unreadable" ;;
  9) outcome="the package names no model" ;;
  10) outcome="the package's build is not newer than the device's" ;;
  12) outcome="the package is for another model" ;;
  13) outcome="the major version is too old" ;;
  15) outcome="saving the flash partitions failed" ;;
  16) outcome="there is not enough space" ;;
  18) outcome="the flash image directory is unreadable" ;;
  19) outcome="the write plan or the boot-loader script failed" ;;
  20) outcome="the firmware is too old or writing the flash failed" ;;
  23) outcome="the flash driver's buffer could not be had" ;;
  26) outcome="the system archive could not be moved onto the data volume" ;;
  255) outcome="a bad option or a failed configuration step" ;;
  *) outcome="an exit status the updater does not give" ;;
esac
echo "  Outcome: exit status $rc, $outcome."
echo
echo "  Flash partitions that changed (start and size, before -> after):"
awk '
  function hex(t,   v, i) {
    v = 0; t = tolower(substr(t, 3))
    for (i = 1; i <= length(t); i++) v = v * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1
    return v
  }
  FNR == 1 { file++; dir = 0; sub(/,$/, "", $7); block[file] = hex($7) }
  /^\/dev\/mtd/ { sum[file, $2] = $4; next }
  /^directory entry/ { dir = 1; next }
  dir && NF >= 4 {
    name = $1; for (i = 2; i <= NF - 3; i++) name = name " " $i
    base[file, name] = $(NF - 2); size[file, name] = $(NF - 1)
    if (file == 1) order[++n] = name
  }
  END {
    for (i = 1; i <= n; i++) {
      p = order[i]; b0 = base[1, p]; b1 = base[2, p]; s0 = size[1, p]; s1 = size[2, p]
      if (!((2, p) in base)) { printf "    %-15s %s %s -> gone\n", p, b0, s0; changed++; continue }
      moved = b0 != b1; resized = s0 != s1; written = sum[1, b0] != sum[2, b1]
      if (!moved && !resized && !written) { kept = kept (kept ? ", " : "") p; continue }
      d = (hex(s1) - hex(s0)) / block[1]
      what = !resized ? "same size" : sprintf("%s by %d erase blocks", d > 0 ? "grown" : "shrunk", d > 0 ? d : -d)
      what = what ", " (moved ? "moved" : "not moved") ", " (written ? "new contents" : "contents kept")
      printf "    %-15s %s %s -> %s %s\n    %-15s %s\n", p, b0, s0, b1, s1, "", what
      changed++
    }
    if (!changed) print "    none"
    if (kept) print "  Left as they were: " kept "."
  }' "$work/flash.before" "$work/flash.after"
echo
if [ -n "$copy" ]; then
  echo "  Migration copy on the system partition (/dev/sda1, ${sda1_mb} MiB), /.kivo/patch:"
  echo "$copy" | awk '{ printf "    %-10s %10d bytes\n", $2, $1 }'
else
  echo "  Migration copy: none on the system partition (see \"not enough space\" or"
  echo "  \"fail to\" lines of the syslog)."
fi
echo "  Hand-over on the data volume: $(cd "$root/volume1" && ls -d Kivo* 2>/dev/null | tr '\n' ' ')"
echo
echo "  Progress letters: A analysis of the package, P the flash, C hand-over and"
echo "  configuration, R done; the number is a percentage of that stage, and the last"
echo "  record holds the negated exit status (R:0 after success). The backup writes"
echo "  one record for each of the 8 partitions it saves, P:30, P:35 and so on up to"
echo "  P:65; the write phase then starts again from P:60."
echo "  The configuration walk at the end runs every step whose threshold is at or"
echo "  above the build the device came from (1200): a threshold is the last build a"
echo "  step is for, and the updater's table is that of its newest firmware, so steps"
echo "  for builds past the package's 1300 run as well; one with nothing to convert"
echo "  succeeds and changes nothing."
echo "  Lines marked \"expected\" in the syslog read as failures but belong to a run on"
echo "  this machine, not to the upgrade."
exit "$rc"
