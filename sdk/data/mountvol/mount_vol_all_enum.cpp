/*
 * Builds one linked list of volume records from up to three sources picked by a mask: internal
 * volumes, USB disks and eSATA disks. The internal list is made first and becomes the tail; USB
 * and then eSATA records are pushed in front of it. Both external parts take the same path:
 * enumerate device names, read a disk's volume facts, let WalkDisk add the partitions or hand the
 * disk back whole, then turn a mounted file system into a record. A part that fails returns early
 * and keeps what it already added, so the other sources still count.
 */
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_disk.h"
#include "kivo_external.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

using namespace kivo::storage;
using namespace kivo::storage::mountvol;

namespace {

using FsOwner = kivo::BlockOwner<FS_INFO, FSInfoFree>;
using ListOwner = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

// External records go in front as they are made. With the first-only
// argument the first record made ends every part.
struct Chain {
    PKIVOVOLINFOLIST head = nullptr;
    bool firstOnly = false;
    // The head may also come from the internal list, so one internal volume is enough to keep the
    // USB and eSATA parts from running.
    bool Full() const { return firstOnly && head; }
    bool Add(const KIVOVOLINFOLIST &rec)
    {
        // Plain malloc, because KIVOMountVolInfoListFree releases each record with free.
        auto *p = static_cast<PKIVOVOLINFOLIST>(std::malloc(sizeof(KIVOVOLINFOLIST)));
        if (!p) {
            KIVO_LOG(LOG_ERR, "Failed to malloc KIVOVOLINFOLIST (%zd)", sizeof(KIVOVOLINFOLIST));
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return false;
        }
        *p = rec;
        // The copy above also overwrote the link, so the link can be set only now.
        p->pNext = head;
        head = p;
        return true;
    }
};

// Sizes come in megabytes and leave in bytes: 1000 MB shifted left by 20 gives 1048576000. Fields
// not set here, such as the file system type and the device, stay zero.
KIVOVOLINFOLIST External(const VOL_PATH_INFO &vol, const char *szMount, unsigned long long totalMB,
                         unsigned long long usedMB, bool writable)
{
    KIVOVOLINFOLIST r = {};
    r.volNum = vol.number;
    r.kind = vol.kind;
    CopyCut(r.szMountPath, sizeof r.szMountPath, szMount);
    r.blMounted = 1;
    r.ullTotal = totalMB << 20;
    // Used space above the total, say 1200 of 1000 MB, gives 0; the bare unsigned difference would
    // wrap to a huge number.
    r.ullAvail = (totalMB > usedMB ? totalMB - usedMB : 0) << 20;
    r.blWritable = writable ? 1 : 0;
    return r;
}

bool ParseMount(const char *szMount, VOL_PATH_INFO *pVol)
{
    if (KIVOVolumePathParse(szMount, pVol) == 1)
        return true;
    KIVO_LOG(LOG_ERR, "Failed to check volume type: path = %s, errno=0x%X\n", szMount, KVLIBCErrGet());
    return false;
}

// One record per mounted partition; false when the disk's walk ended early.
bool AddPartitions(const EXT_DISK_PARTS_INFO &parts, bool busy, Chain &chain)
{
    for (int i = 0; i < parts.partCount && !chain.Full(); ++i) {
        const EXT_DISK_PART_INFO &p = parts.parts[i];
        FsOwner fs;
        if (FSInfoGet(p.szMountPath, fs.addr()) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to FSInfoGet (%s)", p.szMountPath);
            return false;
        }
        // No error but no file system info either: the partition gets no record and the walk goes
        // on.
        if (!fs)
            continue;
        VOL_PATH_INFO vol;
        if (!ParseMount(p.szMountPath, &vol))
            return false;
        const bool writable = p.status != EXT_DISK_STATUS_CORRUPT && p.status != EXT_DISK_STATUS_UNREADABLE &&
                              fs.get()->access != FS_ACCESS_RO && !busy;
        if (!chain.Add(External(vol, p.szMountPath, p.ullTotalMB, p.ullUsedMB, writable)))
            return false;
    }
    return true;
}

using PartsOwner = kivo::CPtr<EXT_DISK_PARTS_INFO>;

PartsOwner NewParts()
{
    return PartsOwner(static_cast<PEXT_DISK_PARTS_INFO>(std::calloc(1, sizeof(EXT_DISK_PARTS_INFO))));
}

enum class Disk { Partitions, Whole, Skip, End };

// The part of the walk USB and eSATA disks share: a backup disk is passed
// over on USB and ends an eSATA walk; a disk whose partitions cannot be read
// is passed over; the partitions of a disk that has any are added here
// (Partitions); Whole leaves the disk to the caller as one volume.
// *pBusy tells whether the disk is in use.
Disk WalkDisk(const char *szName, bool bUsb, EXT_DISK_PARTS_INFO &parts, Chain &chain, bool *pBusy)
{
    // Tested before the partitions are read, so a backup disk leaves parts and *pBusy untouched.
    if (IsBackupDisk(szName))
        return bUsb ? Disk::Skip : Disk::End;
    if (KIVOVolumePartsInfoGetByDev(szName, &parts, bUsb ? 1 : 0) != 0)
        return Disk::Skip;
    *pBusy = DiskBusy(szName);
    if (parts.partCount == 0)
        return Disk::Whole;
    // The result is dropped: records added before a failure stay, and the caller moves on to its
    // next disk.
    AddPartitions(parts, *pBusy, chain);
    return Disk::Partitions;
}

void UsbPart(Chain &chain)
{
    int needed = 0;
    // Without a buffer the call only measures; the second call below fills a buffer of exactly
    // that size.
    if (KIVOUSBDevEnum(USB_ENUM_DISK, nullptr, 0, &needed) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to enum USB device.");
        return;
    }
    if (needed <= 0)
        return;
    kivo::CPtr<char> buf(static_cast<char *>(std::calloc(1, static_cast<size_t>(needed))));
    if (!buf) {
        KIVO_LOG(LOG_ERR, "Failed to calloc(%d).", needed);
        return;
    }
    // If the device names have outgrown the measured size in between, this call fails and no USB
    // disk is listed.
    const int n = KIVOUSBDevEnum(USB_ENUM_DISK, buf.get(), needed, &needed);
    if (n < 0) {
        KIVO_LOG(LOG_ERR, "Failed to enum USB device.");
        return;
    }
    // One block serves the disks in turn, so a record must copy what it needs from it.
    PartsOwner parts = NewParts();
    if (!parts) {
        KIVO_LOG(LOG_ERR, "Failed to calloc(%d).", static_cast<int>(sizeof(EXT_DISK_PARTS_INFO)));
        return;
    }
    for (int i = 0; i < n && !chain.Full(); ++i) {
        const char *szName = nullptr;
        // The buffer starts with an array of char pointers, copied out bytewise because the buffer
        // is typed as char. The names they point to lie in the same buffer, so buf has to outlive
        // the loop.
        std::memcpy(&szName, buf.get() + static_cast<size_t>(i) * sizeof(char *), sizeof szName);
        USB_DEV_INFO dev;
        if (KIVOUSBDevGetInfo(szName, &dev) != 0)
            continue;
        EXT_DISK_VOL_INFO vi;
        if (KIVODiskUSBDevGetVolInfo(szName, &vi) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to get USB volume info.");
            return;
        }
        bool busy = false;
        if (WalkDisk(szName, true, *parts, chain, &busy) != Disk::Whole)
            continue;
        FsOwner fs;
        if (FSInfoGet(vi.szMountPoint, fs.addr()) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to FSInfoGet (%s)", vi.szMountPoint);
            return;
        }
        if (!fs)
            continue;
        VOL_PATH_INFO vol;
        if (!ParseMount(vi.szMountPoint, &vol))
            return;
        unsigned long long sizeMB = 0;
        // The size is not used afterwards; the call merely has to succeed for the disk to count as
        // writable.
        const bool writable = KIVODiskUSBGetInfo(szName, &sizeMB) == 0 && vi.status != EXT_DISK_STATUS_CORRUPT &&
                              !busy && fs.get()->access != FS_ACCESS_RO;
        if (!chain.Add(External(vol, vi.szMountPoint, vi.ullTotalMB, vi.ullUsedMB, writable)))
            return;
    }
}

void SataPart(Chain &chain)
{
    ListOwner disks(KVLIBCSzListAlloc(512));
    if (!disks)
        return;
    // The list is passed by address and may come back changed, so the owner is tested again after
    // the call and in the loop below.
    if (KIVOExternalDiskPortEnum(DISK_PORT_TYPE_ESATA, disks.addr()) < 0 || !disks)
        return;
    // Boards without port masks name their eSATA disk "hdc".
    if (disks.get()->nItem == 0 && KVLIBCSzListPush(disks.addr(), "hdc") < 0)
        return;
    PartsOwner parts = NewParts();
    if (!parts)
        return;
    for (int i = 0; disks && i < disks.get()->nItem && !chain.Full(); ++i) {
        const char *szName = KVLIBCSzListGet(disks.get(), i);
        EXT_DISK_VOL_INFO vi;
        if (!szName || KIVOSATAGetVolInfo(szName, &vi) != 0)
            continue;
        bool busy = false;
        const Disk d = WalkDisk(szName, false, *parts, chain, &busy);
        if (d == Disk::End)
            return;
        if (d != Disk::Whole)
            continue;
        FsOwner fs;
        if (FSInfoGet(vi.szMountPoint, fs.addr()) < 0)
            KIVO_LOG(LOG_ERR, "Failed to FSInfoGet (%s)", vi.szMountPoint);
        // Unlike in the USB part, a disk without file system info ends the whole walk here.
        if (!fs)
            return;
        // A whole eSATA disk gets volume number 0 and a fixed kind; its mount path is not parsed.
        const VOL_PATH_INFO vol = {0, KIVO_VOL_KIND_SATA};
        const bool writable = vi.status != EXT_DISK_STATUS_CORRUPT && vi.status != EXT_DISK_STATUS_UNREADABLE &&
                              !busy && fs.get()->access != FS_ACCESS_RO;
        if (!chain.Add(External(vol, vi.szMountPoint, vi.ullTotalMB, vi.ullUsedMB, writable)))
            return;
    }
}

}  // namespace

// pFirstOnly is a flag in pointer form: here it is only compared with null. The caller owns the
// list and frees it with KIVOMountVolInfoListFree; a null result can mean nothing found as well as
// a failure. With internal volumes 1 and 2 and USB records A, then B, the order is B, A, 1, 2.
extern "C" PKIVOVOLINFOLIST KIVOMountVolAllEnum(const void *pFirstOnly, int sourceMask)
{
    if (sourceMask == 0)
        sourceMask = MOUNT_VOL_SRC_INTERNAL;
    Chain chain;
    chain.firstOnly = pFirstOnly != nullptr;
    // Has to come first: it assigns the head, so records chained earlier would be lost.
    if (sourceMask & (MOUNT_VOL_SRC_INTERNAL | MOUNT_VOL_SRC_INTERNAL_X))
        chain.head = KIVOMountVolInfoEnum(pFirstOnly);
    if ((sourceMask & MOUNT_VOL_SRC_USB) && !chain.Full())
        UsbPart(chain);
    // KIVOSATADevEnum reads the device table, so the "hdc" fallback in SataPart is reached only
    // when that table names a device.
    if ((sourceMask & MOUNT_VOL_SRC_SATA) && !chain.Full() && KIVOSATADevEnum() == 1)
        SataPart(chain);
    return chain.head;
}
