// What the volume list and the external-disk operations share.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "../../storage/fs/internal.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/raii.h"
#include "kivo_mount_vol.h"
#include "kivo_usb.h"

namespace kivo::storage::mountvol {

// True when a mount-table device is the disk itself or one of its
// partitions: "/dev/sdq" holds /dev/sdq and /dev/sdq1, never /dev/sdqa1.
bool IsDiskDevice(std::string_view fsname, std::string_view disk);

// The partition number after the disk's path in a device of it, -1 when
// nothing follows.
int PartitionNumberOf(std::string_view fsname, std::string_view disk);

// The first mount of the disk, or nullptr.
const MountEntry* FirstMountOf(const std::vector<MountEntry>& table, std::string_view disk);

// The volume facts of an external disk's first mount: the record cleared,
// status 2 for a disk whose size or first sector cannot be read, then the
// mount point, type, "corrupt" mark and sizes. 1 with a mount, 0 without
// one, -1 when the mount table cannot be read (errno kept, nothing set).
int DiskVolFacts(const char* szName, PEXT_DISK_VOL_INFO pInfo);

// Sizes in MiB of the file system at dir, a started MiB counting whole.
// false when statfs fails.
bool MiBFigures(const char* dir, unsigned long long* pTotal, unsigned long long* pUsed);

// A mount type as the volume facts name it.
std::string_view FsTypeName(std::string_view type);

// True when the mount options carry the board's "corrupt" mark.
bool IsCorruptMount(const MountEntry& e);

// The volume number text right after root in a mount path ("/volumeUSB12/x"
// gives "12"), empty when none follows.
std::string NumberAfter(std::string_view path, std::string_view root);

// Share of an external mount through the GUID table and the share-right map:
// true with its name and path.
bool ShareByGuid(const char* szGuidTab, const char* szDisk, std::string_view mountPoint, char* szName,
                 size_t cbName, char* szPath, size_t cbPath);

// The backup-disk test of a disk name; *pFsId (when given) as it reports.
bool IsBackupDisk(const char* szName, int* pFsId = nullptr);

// True while the hot-plug handling works on the disk (fsck, formatting, ...)
// or its state cannot be read.
bool DiskBusy(const char* szDisk);

// First token of a hot-plug table line: the text before the first blank,
// '=', tab or line end.
std::string_view FirstToken(std::string_view line);

// Reads a table file line by line until onLine gives false; false (errno
// kept) when it cannot be opened, *pReadFailed when reading stopped early.
bool ForEachLine(const char* szFile, bool* pReadFailed, const auto& onLine)
{
    *pReadFailed = false;
    UniqueFile f(std::fopen(szFile, "re"));
    if (!f)
        return false;
    LineReader lines(f.get());
    std::string_view line;
    while (lines.Next(line)) {
        if (!onLine(line))
            return true;
    }
    *pReadFailed = lines.Failed();
    return true;
}

// The kernel's USB device list, fed one line at a time, looking for one
// device by bus and device number.
struct UsbDevice {
    bool haveTopology = false, haveIds = false, haveInterface = false;
    int bus = 0, level = 0, port = 0, devNum = 0, speed = 0;
    int vendorId = 0, productId = 0, nInterfaces = 0;
    int ifClass = 0, ifSubClass = 0;
    std::string manufacturer, product, serial, driver;
};

class UsbListScan {
public:
    UsbListScan(int bus, int devNum) : bus_(bus), devNum_(devNum) {}
    // true once the device is found: stop feeding.
    bool Line(std::string_view line);
    // At the end of the list: true when the last block was the device.
    bool End();
    const UsbDevice& Found() const { return cur_; }

private:
    bool Matches() const { return cur_.haveTopology && cur_.bus == bus_ && cur_.devNum == devNum_; }
    int bus_, devNum_;
    UsbDevice cur_;
};

}  // namespace kivo::storage::mountvol
