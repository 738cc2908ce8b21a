#include <cstdint>
#include <cstdio>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_disk.h"
#include "kivo_external.h"
#include "kivo_fs.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace {

constexpr unsigned kBackupStart = 16065;  // sector of the first partition of a backup disk

// The id of the file system on the first partition of a Linux-type backup
// disk; the model's default one stands in for a partition that says nothing.
int LinuxPartitionFsId(const char *szDevPath)
{
    char szPart[128];
    if (KIVODiskDevicePartitionPathGet(szDevPath, 1, szPart, sizeof szPart) != 0)
        return -1;
    if (KIVOFSIsRs2Fs(szPart) == 1)
        return FS_TYPE_REISERFS;
    // The partition's own super block (the volume-path form finds no mount
    // for a device path).
    const int id = KIVOFSGetExtTypeByDev(szPart);
    if (id != -1)
        return id;
    char szDefault[16] = "";
    if (KVLIBCFileGetKeyValue(SZF_DEF_KIVOINFO, "defaultfs", szDefault, sizeof szDefault, 0) <= 0)
        std::snprintf(szDefault, sizeof szDefault, "%s", "reiserfs");
    const int def = KIVOFSGetFSIdByName(szDefault);
    return def == FS_TYPE_REISERFS || def == FS_TYPE_EXT3 || def == FS_TYPE_EXT4 ? def : -1;
}

}  // namespace

extern "C" int KIVOUSBBkpIsDevBkpDisk(const char *szDevPath, void *pSector512, int *pFsId)
{
    if (!szDevPath || !pSector512 || !pFsId) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (KIVOReadOneSectorFromDev(szDevPath, 0, pSector512) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOReadOneSectorFromDev failed. szDevPath=[%s], errno=[0x%04X]", szDevPath,
                 KVLIBCErrGet());
        return -1;
    }
    const auto *s = static_cast<const uint8_t *>(pSector512);
    if (s[510] != 0x55 || s[511] != 0xAA) {
        KIVO_LOG(LOG_DEBUG, "No DOS signature.");
        return -1;
    }
    const uint8_t type = s[450];
    if (type != 0x07 && type != 0x0B && type != 0x83) {
        KIVO_LOG(LOG_DEBUG, "partition type is neither NTFS, FAT nor Linux.");
        return -1;
    }
    // Little-endian on every host.
    const uint32_t start = static_cast<uint32_t>(s[454]) | static_cast<uint32_t>(s[455]) << 8 |
                           static_cast<uint32_t>(s[456]) << 16 | static_cast<uint32_t>(s[457]) << 24;
    if (start != kBackupStart)
        return -1;
    *pFsId = type == 0x07 ? FS_TYPE_NTFS : type == 0x0B ? FS_TYPE_VFAT : LinuxPartitionFsId(szDevPath);
    return KIVOUSBBkpSignatureCheck(szDevPath, pSector512);
}
