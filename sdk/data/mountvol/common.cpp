/*
 * Ties an external disk to its entry in the mount table and gathers its mount point, type, sizes
 * and state, along with the lookup of its share. DiskVolFacts drives the disk side: it probes the
 * device, takes the first mount that FirstMountOf finds and measures it through statfs. Device
 * matching rests on one parser, PartitionStart, so the disk test and the partition number agree.
 * Nothing is kept between calls.
 */
#include <cerrno>
#include <cstring>
#include <sys/vfs.h>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_disk.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace kivo::storage::mountvol {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the partition part of a device of the disk starts, npos when the
// device is not the disk's. A disk name ending in a digit numbers its
// partitions after a 'p'.
size_t PartitionStart(std::string_view fsname, std::string_view disk)
{
    constexpr std::string_view kDev = "/dev/";
    if (disk.empty() || fsname.substr(0, kDev.size()) != kDev)
        return std::string_view::npos;
    fsname.remove_prefix(kDev.size());
    if (fsname.substr(0, disk.size()) != disk)
        return std::string_view::npos;
    const std::string_view rest = fsname.substr(disk.size());
    // The whole disk has no partition part: the result then equals the length of the full device
    // name, which PartitionNumberOf turns into -1.
    if (rest.empty())
        return kDev.size() + disk.size();
    const size_t skip = IsDigit(disk.back()) ? 1 : 0;
    if (skip && rest[0] != 'p')
        return std::string_view::npos;
    if (rest.size() <= skip || !IsDigit(rest[skip]))
        return std::string_view::npos;
    for (size_t i = skip; i < rest.size(); ++i)
        if (!IsDigit(rest[i]))
            return std::string_view::npos;
    // With disk "mmcblk0", "/dev/mmcblk0p12" gives 5 + 7 + 1 = 13, the index of the "1"; with
    // "sdq", "/dev/sdq1" gives 8.
    return kDev.size() + disk.size() + skip;
}

}  // namespace

bool IsDiskDevice(std::string_view fsname, std::string_view disk)
{
    return PartitionStart(fsname, disk) != std::string_view::npos;
}

int PartitionNumberOf(std::string_view fsname, std::string_view disk)
{
    const size_t at = PartitionStart(fsname, disk);
    if (at == std::string_view::npos || at >= fsname.size())
        return -1;
    long n = 0;
    // The bound ends the loop once n has six digits, so n stays at most 999999 and fits an int
    // however long the digits run.
    for (size_t i = at; i < fsname.size() && n < 100000; ++i)
        n = n * 10 + (fsname[i] - '0');
    return static_cast<int>(n);
}

const MountEntry* FirstMountOf(const std::vector<MountEntry>& table, std::string_view disk)
{
    for (const auto& e : table)
        if (IsDiskDevice(e.fsname, disk))
            return &e;
    return nullptr;
}

bool MiBFigures(const char* dir, unsigned long long* pTotal, unsigned long long* pUsed)
{
    *pTotal = *pUsed = 0;
    struct statfs sfs;
    if (::statfs(dir, &sfs) != 0)
        return false;
    const auto bsize = static_cast<unsigned long long>(sfs.f_bsize);
    // Adding 0xFFFFF before the shift rounds up: 1048577 bytes become 2 MiB.
    const unsigned long long total = (bsize * sfs.f_blocks + 0xFFFFF) >> 20;
    // f_bavail leaves out the blocks reserved for root, so those count as used.
    const unsigned long long avail = (bsize * sfs.f_bavail + 0xFFFFF) >> 20;
    *pTotal = total;
    *pUsed = total > avail ? total - avail : 0;
    return true;
}

int DiskVolFacts(const char* szName, PEXT_DISK_VOL_INFO pInfo)
{
    std::memset(pInfo, 0, sizeof *pInfo);
    unsigned long long sizeMB = 0;
    unsigned char sector[512];
    // Only the success of the read counts. A failure sets the status but does not end the call, so
    // a mount is still reported.
    if (KIVODiskUSBGetInfo(szName, &sizeMB) != 0 || KIVOReadOneSectorFromDev(szName, 0, sector) != 0)
        pInfo->status = EXT_DISK_STATUS_UNREADABLE;
    std::vector<MountEntry> table;
    if (!ReadMountTable(&table))
        return -1;
    const MountEntry* e = FirstMountOf(table, szName);
    if (!e)
        return 0;
    CopyCut(pInfo->szMountPoint, sizeof pInfo->szMountPoint, e->dir);
    CopyCut(pInfo->szFSType, sizeof pInfo->szFSType, FsTypeName(e->type));
    // Later findings replace the earlier status: the corrupt mark wins over an unreadable device,
    // and a failed statfs wins over both.
    if (IsCorruptMount(*e))
        pInfo->status = EXT_DISK_STATUS_CORRUPT;
    if (pInfo->szMountPoint[0] && !MiBFigures(pInfo->szMountPoint, &pInfo->ullTotalMB, &pInfo->ullUsedMB))
        pInfo->status = EXT_DISK_STATUS_UNREADABLE;
    return 1;
}

// Other types come back as a view of the caller's text, which must outlive the result.
std::string_view FsTypeName(std::string_view type)
{
    // ntfs-3g mounts through FUSE's block-device type.
    return type == "fuseblk" ? std::string_view("ntfs") : type;
}

bool IsCorruptMount(const MountEntry& e)
{
    return e.opts.find("corrupt") != std::string::npos;
}

std::string NumberAfter(std::string_view path, std::string_view root)
{
    const size_t at = path.find(root);
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = path.substr(at + root.size());
    size_t n = 0;
    while (n < rest.size() && IsDigit(rest[n]))
        ++n;
    return std::string(rest.substr(0, n));
}

bool ShareByGuid(const char* szGuidTab, const char* szDisk, std::string_view mountPoint, char* szName,
                 size_t cbName, char* szPath, size_t cbPath)
{
    char szGuid[256] = "";
    if (KVLIBCFileGetKeyValue(szGuidTab, szDisk, szGuid, sizeof szGuid, 0) <= 0)
        return false;
    std::string key(szGuid);
    key += '|';
    // A mount ending in "usbshare1-2" gives the key "<guid>|2"; without a dash the key ends in the
    // bar.
    const size_t dash = mountPoint.rfind('-');
    if (dash != std::string_view::npos)
        key += mountPoint.substr(dash + 1);
    PKIVOSHARE pShare = nullptr;
    const int found = KIVOShareMapGet(key.c_str(), &pShare);
    // Takes the record before the result is tested, so it is freed on each way out; the texts are
    // copied before that.
    kivo::BlockOwner<KIVOSHARE, KIVOShareFree> owner(pShare);
    if (found <= 0 || !pShare)
        return false;
    CopyCut(szName, cbName, pShare->szName ? pShare->szName : "");
    CopyCut(szPath, cbPath, pShare->szPath ? pShare->szPath : "");
    return true;
}

bool IsBackupDisk(const char* szName, int* pFsId)
{
    unsigned char sector[512];
    int fsId = -1;
    const std::string dev = std::string("/dev/") + szName;
    // The id can be set even when the test fails; it stays -1 when the partition table does not
    // qualify.
    const bool backup = KIVOUSBBkpIsDevBkpDisk(dev.c_str(), sector, &fsId) == 0;
    if (pFsId)
        *pFsId = fsId;
    return backup;
}

bool DiskBusy(const char* szDisk)
{
    char szState[32] = "";
    // Cleared so that an ENOENT left by an earlier call cannot pass for a missing file.
    errno = 0;
    const int r = KVLIBCFileGetKeyValue(SZF_USB_DISK_APPLYING, szDisk, szState, sizeof szState, 0);
    if (r < 0) {
        // No file: no disk is being worked on. A state too long to be one
        // of the busy words is none of them.
        if ((KVLIBCErrGet() == ERR_OPEN_FAILED && errno == ENOENT) || KVLIBCErrGet() == ERR_BUFFER_TOO_SMALL)
            return false;
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", __FILE_NAME__, __LINE__, "Failed to get usb disk [%s] status", szDisk);
        return true;
    }
    if (r == 0)
        return false;
    for (const char* busy : {"fail", "fsck", "formatting", "init"})
        if (std::strcmp(szState, busy) == 0)
            return true;
    return false;
}

std::string_view FirstToken(std::string_view line)
{
    const size_t end = line.find_first_of(" =\t\n");
    return line.substr(0, end);
}

}  // namespace kivo::storage::mountvol
