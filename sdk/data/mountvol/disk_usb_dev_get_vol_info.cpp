/*
 * Fills the volume record of a USB disk with a label, share name and share path on top of the
 * mount facts from DiskVolFacts. With a mount, the label's number comes from the mount path and
 * the share from the share-right map, with DefaultShare standing in when the map gives none.
 * Without a mount it sets a label but no share, and still returns 0.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

using namespace kivo::storage;
using namespace kivo::storage::mountvol;

namespace {

// The share of a USB mount that the share-right map does not name: the
// folder in the mount point, or the disk's default folder.
void DefaultShare(const char *szName, PEXT_DISK_VOL_INFO pInfo)
{
    const std::string_view mp(pInfo->szMountPoint);
    const std::string volume = NumberAfter(mp, "/volumeUSB");
    std::string name, path(mp);
    if (const size_t at = mp.find("usbshare"); at != std::string_view::npos) {
        // The volume's number, whole, ends two places before "usbshare".
        size_t begin = at >= 1 ? at - 1 : 0;
        const size_t end = begin;
        // For "/volumeUSB12/usbshare", at is 13 and end is 12; begin walks back to 10, so the
        // number is "12" and the name "usbshare12".
        while (begin > 0 && mp[begin - 1] >= '0' && mp[begin - 1] <= '9')
            --begin;
        // With no digit there, the single character two places before the folder is taken, or
        // nothing when the path is too short.
        const std::string number =
            begin < end ? std::string(mp.substr(begin, end - begin)) : at >= 2 ? std::string(1, mp[at - 2]) : "";
        name = std::string(mp.substr(at)) + number;
    } else if (const size_t bk = mp.find("usbbackup"); bk != std::string_view::npos) {
        name = mp.substr(bk);
    } else if (!IsBackupDisk(szName)) {
        // The mount point holds neither folder name here: "/volumeUSB3" gives the name "usbshare3"
        // and the path "/volumeUSB3/usbshare".
        name = "usbshare" + volume;
        path += "/usbshare";
    } else {
        name = "usbbackup";
        path += "/usbbackup";
    }
    CopyCut(pInfo->szShareName, sizeof pInfo->szShareName, name);
    CopyCut(pInfo->szSharePath, sizeof pInfo->szSharePath, path);
}

}  // namespace

extern "C" int KIVODiskUSBDevGetVolInfo(const char *szName, PEXT_DISK_VOL_INFO pInfo)
{
    if (!szName || !pInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int found = DiskVolFacts(szName, pInfo);
    if (found < 0) {
        KIVO_LOG_FN_AT(LOG_ERR, "KIVODiskUSBDevGetVolInfo", __LINE__, "Failed to open %s. (errno = %d)\n",
                       "/proc/mounts", errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (found == 0) {
        int number = -1;
        if (KIVODiskDevGetPostfixNumber(szName, &number, DISK_PORT_TYPE_USB) == 0) {
            std::snprintf(pInfo->szLabel, sizeof pInfo->szLabel, "%s%d", "USB Disk ", number);
        } else {
            KIVO_LOG(LOG_ERR, "Dev:%s cannot find PostfixNumber.\n", szName);
            CopyCut(pInfo->szLabel, sizeof pInfo->szLabel, "USB Crashed disk");
            pInfo->status = EXT_DISK_STATUS_UNREADABLE;
        }
        return 0;
    }
    CopyCut(pInfo->szSharePath, sizeof pInfo->szSharePath, pInfo->szMountPoint);
    // Nine digits at most keep atoi within an int; a path without a number gives "USB Disk 0".
    std::snprintf(pInfo->szLabel, sizeof pInfo->szLabel, "%s%d", "USB Disk ",
                  std::atoi(NumberAfter(pInfo->szMountPoint, "/volumeUSB").substr(0, 9).c_str()));
    if (!ShareByGuid(SZF_USB_GUID_TAB, szName, pInfo->szMountPoint, pInfo->szShareName, sizeof pInfo->szShareName,
                     pInfo->szSharePath, sizeof pInfo->szSharePath))
        DefaultShare(szName, pInfo);
    return 0;
}
