/*
 * Splits a disk path into port kind, partition number and letter indexes.
 * KIVOExternalDiskPortCheck decides the kind first, and an unknown one ends the parse. The result
 * is built in a local and copied out at the end, so *pInfo stays unchanged on failure.
 */
#include <string_view>

#include "../util/internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"

using kivo::storage::StartsWith;

namespace {

int KindBit(int portType)
{
    switch (portType) {
    case DISK_PORT_TYPE_INTERNAL:
        return DISK_KIND_INTERNAL;
    case DISK_PORT_TYPE_ESATA:
        return DISK_KIND_ESATA;
    case DISK_PORT_TYPE_EBOX:
        return DISK_KIND_EBOX;
    case DISK_PORT_TYPE_USB:
        return DISK_KIND_USB;
    case DISK_PORT_TYPE_CACHE:
        return DISK_KIND_CACHE;
    // Port types without a case here, such as boot or isd, are logged and counted as internal.
    default:
        KIVO_LOG(LOG_ERR, "Unknown diskType");
        return DISK_KIND_INTERNAL;
    }
}

int LetterIndex(char c)
{
    // 96 is one below 'a', so 'a' gives 1 and 'z' gives 26.
    return static_cast<unsigned char>(c) - 96;
}

}  // namespace

extern "C" int KIVODiskPathParse(const char *szPath, PDISK_PATH_INFO pInfo)
{
    char szName[32] = {};
    if (!szPath || !pInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int port = KIVOExternalDiskPortCheck(szPath);
    if (port == DISK_PORT_TYPE_UNKNOWN) {
        KIVO_LOG(LOG_ERR, "bad paramters: unknown device, disk path: %s", szPath);
        return -1;
    }
    std::string_view rest(szPath);
    if (StartsWith(rest, "/dev/"))
        rest.remove_prefix(5);
    DISK_PATH_INFO info = {};
    const std::string restCopy(rest);
    info.partitionNum = KIVODiskPartitionNumGet(restCopy.c_str(), szName, sizeof szName);
    if (StartsWith(rest, "sd"))
        rest.remove_prefix(2);
    info.diskKind = KindBit(port);
    const char first = rest.empty() ? '\0' : rest[0];
    if (port == DISK_PORT_TYPE_EBOX) {
        // In an EBOX name the first letter after "sd" is the box and the second the disk: "sdba"
        // gives box 2, disk 1. With one letter it serves as both, so "sdb" gives 2 and 2.
        const bool second = rest.size() > 1 && rest[1] >= 'a' && rest[1] <= 'z';
        info.eboxIndex = LetterIndex(first);
        info.diskIndex = second ? LetterIndex(rest[1]) : LetterIndex(first);
    } else {
        info.diskIndex = LetterIndex(first);
        info.eboxIndex = 0;
    }
    *pInfo = info;
    return 0;
}
