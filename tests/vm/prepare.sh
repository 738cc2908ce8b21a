#!/usr/bin/env bash
# Lays Debian's kernel and a small initramfs into DIR for the VM tests:
#   DIR/vmlinuz, DIR/initrd.img, DIR/version
# The kernel package is the one linux-image-amd64 depends on, fetched with
# apt-get download and unpacked with dpkg-deb -x (installing it would run
# update-initramfs on this machine). Done once: a DIR that holds the
# version it would fetch, with the same modules and init, is left as it is.
set -euo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
cd "$dir"

pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -1)
[ -n "$pkg" ] || { echo "prepare: no kernel package behind linux-image-amd64 (apt-get update?)" >&2; exit 1; }
ver=${pkg#linux-image-}
# Storage modules (dm-flakey to cut a volume's power), ext4 for mounted
# volumes, the external disks' file systems (FAT, FUSE for NTFS), eCryptfs
# for encrypted shares (with the ECB mode its keys are wrapped in), and the
# network ones the bond and VLAN tests need.
mods="virtio_pci 9p 9pnet_virtio overlay loop md-mod linear raid0 raid1 raid10 raid456 dm-mod dm-snapshot dm-flakey
      scsi_mod sd_mod scsi_debug ext4 vfat nls_cp437 nls_ascii nls_utf8 fuse ecryptfs ecb veth bonding 8021q"
mods=$(echo $mods)
if [ -f version ] && [ "$(cat version)" = "$ver" ] && [ "$(cat modules 2>/dev/null)" = "$mods" ] &&
   [ -f vmlinuz ] && [ -f initrd.img ] && cmp -s "$here/init" init; then
  exit 0
fi

rm -rf kernel initramfs ./*.deb
(umask 022; apt-get download -q "$pkg" >/dev/null 2>&1) || { echo "prepare: cannot download $pkg" >&2; exit 1; }
dpkg-deb -x ./*.deb kernel
rm -f ./*.deb
depmod -b kernel "$ver"

mkdir -p initramfs/{bin,dev,proc,sys,host,modules}
cp /bin/busybox initramfs/bin/busybox
for a in sh mount umount insmod mkdir chroot poweroff sleep cat echo ls mknod switch_root ln; do
  ln -sf busybox "initramfs/bin/$a"
done
# Modules in load order: each with the ones it needs before it.
: > initramfs/modules/order
for m in $mods; do
  modprobe -d kernel -S "$ver" --show-depends "$m" | awk '$1 == "insmod" {print $2}'
done | awk '!seen[$0]++' | while read -r ko; do
  cp "$ko" initramfs/modules/
  basename "$ko" >> initramfs/modules/order
done
cp "$here/init" initramfs/init
chmod 755 initramfs/init
(cd initramfs && find . | cpio -o -H newc --quiet | gzip -1) > initrd.img
cp "kernel/boot/vmlinuz-$ver" vmlinuz
rm -rf kernel initramfs
echo "$ver" > version
echo "$mods" > modules
cp "$here/init" init
