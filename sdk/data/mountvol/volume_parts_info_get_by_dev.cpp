/*
 * Describes one external disk: its name, state and size, and the share, file system and usage of
 * its mounted partitions. The result is zeroed first, then the disk is probed and numbered, and
 * the mount table is walked with NameShare choosing a share for each partition taken. A disk that
 * cannot be read only gets a status, while bad parameters or an unreadable mount table return -1.
 * One BackupTest serves the whole call, so the partitions and the final check for a disk with
 * nothing mounted share its answer.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_disk.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

using namespace kivo::storage;
using namespace kivo::storage::mountvol;

namespace {

// The texts in which USB and SATA disks differ, so that one code path serves both. share and
// backup are searched for in mount paths and also used to build names.
struct DiskWords {
    const char *share, *backup, *root, *guidTab, *prefix;
};

constexpr DiskWords kUsbWords = {"usbshare", "usbbackup", "/volumeUSB", SZF_USB_GUID_TAB, "USB Disk "};
constexpr DiskWords kSataWords = {"satashare", "satabackup", "/volumeSATA", SZF_ESATA_GUID_TAB, "External SATA Disk"};

// The backup test, asked at most once a disk.
class BackupTest {
public:
    // Only the pointer is kept, so the name must outlive this object.
    explicit BackupTest(const char *szName) : name_(szName) {}
    bool IsBackup()
    {
        if (!asked_) {
            backup_ = IsBackupDisk(name_, &fsId_);
            asked_ = true;
        }
        return backup_;
    }
    // Has a meaning only after IsBackup() has run; before that it is -1.
    int FsId() const { return fsId_; }

private:
    const char *name_;
    bool asked_ = false, backup_ = false;
    int fsId_ = -1;
};

// The share of a mounted partition: from the share-right map, its mount
// path, or the disk's kind when neither names it.
void NameShare(const DiskWords &w, const char *szName, int blUSB, bool cardReader, BackupTest &backup,
               PEXT_DISK_PARTS_INFO pInfo, EXT_DISK_PART_INFO &p)
{
    const std::string_view mp(p.szMountPath);
    bool fromMountPath = false;
    // The order matters: the map wins over the mount path, and a name is built only when both
    // fail.
    if (ShareByGuid(w.guidTab, szName, mp, p.szShareName, sizeof p.szShareName, p.szSharePath,
                    sizeof p.szSharePath)) {
        // The share-right map names it.
    } else if (const size_t at = mp.find(w.share); at != std::string_view::npos) {
        // Card readers are always numbered 1: partition 2 becomes "sdshare1-2", and a partition
        // number below 1 gives "sdshare1".
        if (cardReader) {
            if (p.partNum < 1)
                std::snprintf(p.szShareName, sizeof p.szShareName, "%s%d", "sdshare", 1);
            else
                std::snprintf(p.szShareName, sizeof p.szShareName, "%s%d-%d", "sdshare", 1, p.partNum);
        } else {
            // Takes the path from the word to its end: "/volumeUSB1/usbshare1-2" gives
            // "usbshare1-2".
            CopyCut(p.szShareName, sizeof p.szShareName, mp.substr(at));
            fromMountPath = true;
        }
    } else if (const size_t bk = mp.find(w.backup); bk != std::string_view::npos) {
        CopyCut(p.szShareName, sizeof p.szShareName, mp.substr(bk));
        fromMountPath = true;
    } else {
        // The path names no share folder, so the word is added to it: "/volumeUSB2" gets the share
        // path "/volumeUSB2/usbshare", or "/volumeUSB2/usbbackup" on a backup disk.
        const char *word = w.share;
        std::string name = std::string(w.share) + NumberAfter(mp, w.root);
        if (backup.IsBackup()) {
            word = w.backup;
            name = w.backup;
            pInfo->blBackupDisk = 1;
        }
        CopyCut(p.szShareName, sizeof p.szShareName, name);
        CopyCut(p.szSharePath, sizeof p.szSharePath, std::string(mp) + "/" + word);
    }
    // A disk's single folder is named after the disk.
    if (blUSB && fromMountPath &&
        (std::strcmp(p.szShareName, w.share) == 0 || std::strcmp(p.szShareName, w.backup) == 0)) {
        // Appends in place, with the size reduced by len to stay inside the array: "usbshare" on
        // disk 3 becomes "usbshare3". Names from the map, a card reader or the built form never
        // get here, as fromMountPath is false for them.
        const size_t len = std::strlen(p.szShareName);
        std::snprintf(p.szShareName + len, sizeof p.szShareName - len, "%d", pInfo->postfixNum);
    }
}

}  // namespace

extern "C" int KIVOVolumePartsInfoGetByDev(const char *szName, PEXT_DISK_PARTS_INFO pInfo, int blUSB)
{
    if (!szName || !*szName || !pInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Later steps rely on this: partCount starts at 0, and a text or status that is not set stays
    // empty or 0.
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->postfixNum = -1;
    const DiskWords &w = blUSB ? kUsbWords : kSataWords;
    unsigned long long sizeMB = 0;
    unsigned char sector[512];
    // Failed probes only mark the disk, and the work goes on so that its mounted partitions are
    // still listed.
    if (blUSB && KIVODiskUSBGetInfo(szName, &sizeMB) != 0)
        pInfo->status = EXT_DISK_STATUS_UNREADABLE;
    if (KIVOReadOneSectorFromDev(szName, 0, sector) != 0)
        pInfo->status = EXT_DISK_STATUS_UNREADABLE;

    const bool cardReader = blUSB && KIVOUSBDevIsCardReader(szName) == 1;
    const char *prefix = cardReader ? "SD Card " : w.prefix;
    int number = -1;
    if (KIVODiskDevGetPostfixNumber(szName, &number, blUSB ? DISK_PORT_TYPE_USB : DISK_PORT_TYPE_ESATA) == 0) {
        pInfo->postfixNum = number;
        // Gives "USB Disk 3" for number 3, but "SD Card 1" for a card reader whatever its number.
        std::snprintf(pInfo->szDiskName, sizeof pInfo->szDiskName, "%s%d", prefix, cardReader ? 1 : number);
    } else {
        KIVO_LOG(LOG_ERR, "Dev:%s cannot find PostfixNumber.", szName);
        CopyCut(pInfo->szDiskName, sizeof pInfo->szDiskName, prefix);
        pInfo->status = EXT_DISK_STATUS_UNREADABLE;
    }
    const int descNumber = cardReader ? 1 : pInfo->postfixNum;

    std::vector<MountEntry> table;
    // Without the table no partition can be listed, so this failure ends the call, with pInfo
    // already partly filled.
    if (!ReadMountTable(&table)) {
        KIVO_LOG(LOG_ERR, "Failed to open %s. (errno = %d)", "/proc/mounts", errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    BackupTest backup(szName);
    for (const auto &e : table) {
        // Keeps the index inside parts; mounts beyond the limit are left out.
        if (pInfo->partCount >= EXT_DISK_MAX_PARTS)
            break;
        if (!IsDiskDevice(e.fsname, szName))
            continue;
        EXT_DISK_PART_INFO &p = pInfo->parts[pInfo->partCount];
        p.partNum = PartitionNumberOf(e.fsname, szName);
        CopyCut(p.szMountPath, sizeof p.szMountPath, e.dir);
        CopyCut(p.szFSType, sizeof p.szFSType, FsTypeName(e.type));
        if (!MiBFigures(p.szMountPath, &p.ullTotalMB, &p.ullUsedMB))
            p.status = EXT_DISK_STATUS_UNREADABLE;
        // Comes after the usage check so that corrupt replaces unreadable when both apply.
        if (IsCorruptMount(e))
            p.status = EXT_DISK_STATUS_CORRUPT;
        p.blMounted = 1;

        NameShare(w, szName, blUSB, cardReader, backup, pInfo, p);
        std::string desc = prefix + std::to_string(descNumber);
        // Disk 3, partition 1 reads "USB Disk 3 Partition 1"; a negative number adds no suffix.
        if (p.partNum >= 0)
            desc += " Partition " + std::to_string(p.partNum);
        CopyCut(p.szDesc, sizeof p.szDesc, desc);
        // Points into pInfo itself, so a plain copy of the structure would still refer to the
        // original's names.
        pInfo->rgszShareName[pInfo->partCount] = p.szShareName;
        ++pInfo->partCount;
    }
    // With no partition listed, NameShare never ran, so the backup test is asked here for the
    // first time.
    if (pInfo->partCount == 0 && backup.IsBackup()) {
        pInfo->blBackupDisk = 1;
        const int id = backup.FsId();
        // The range check keeps an unknown id, such as the initial -1, from indexing the name
        // table.
        if (id >= FS_TYPE_REISERFS && id <= FS_TYPE_NTFS)
            CopyCut(pInfo->szFSName, sizeof pInfo->szFSName, g_rgszKivoFSTypeName[id]);
    }
    unsigned long long sectors = 0;
    const std::string dev = std::string("/dev/") + szName;
    // Success is 1 here, unlike the 0 of the calls above. Shifting by 11 divides by 2048, the
    // number of 512-byte sectors in a MiB: 2097152 sectors give 1024. On failure the size stays 0
    // and the call still succeeds.
    if (KIVODiskSizeGet(dev.c_str(), &sectors) == 1)
        pInfo->ullSizeMB = sectors >> 11;
    else
        KIVO_LOG(LOG_ERR, "failed to get disk '%s' size", szName);
    return 0;
}
