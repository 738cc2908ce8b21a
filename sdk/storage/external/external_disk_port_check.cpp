/*
 * Classifies a device name by the kind of port it hangs on. Digits and the "/dev/" prefix are cut
 * off, two name prefixes are answered directly, and an sd name is looked up by its third letter in
 * the masks from PortMasksGet. The first mask with the bit wins, in the order eSATA, internal,
 * USB, cache.
 */
#include <cstring>
#include <string_view>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_disk.h"
#include "kivo_external.h"

using namespace kivo::storage;

extern "C" DISK_PORT_TYPE KIVOExternalDiskPortCheck(const char *szDevPath)
{
    if (!szDevPath) {
        KIVO_LOG(LOG_ERR, "device path should not be NULL");
        return DISK_PORT_TYPE_UNKNOWN;
    }
    // A path of 32 or more characters does not fit and ends as UNKNOWN.
    char szBuf[32];
    if (KIVODiskPartitionNumRemove(szDevPath, szBuf, sizeof szBuf) != 0)
        return DISK_PORT_TYPE_UNKNOWN;
    std::string_view name(szBuf);
    if (const char *dev = std::strstr(szBuf, "/dev")) {
        // Skips "/dev" and the character after it; a bare "/dev" gives an empty name instead of a
        // start past its end.
        const size_t at = static_cast<size_t>(dev - szBuf) + 5;
        name = at <= name.size() ? name.substr(at) : std::string_view();
    }
    if (StartsWith(name, "kivoboot"))
        return DISK_PORT_TYPE_BOOT;
    if (StartsWith(name, "isd"))
        return DISK_PORT_TYPE_ISD;
    // The port is the third letter; a name without one has no port bit.
    if (!StartsWith(name, "sd") || name.size() < 3 || name[2] < 'a' || name[2] > 'z') {
        KIVO_LOG(LOG_DEBUG, "expected sdx or /dev/sdx, not %s, not match any port type", szBuf);
        return DISK_PORT_TYPE_UNKNOWN;
    }
    PortMasks masks;
    if (!PortMasksGet(&masks))
        return DISK_PORT_TYPE_UNKNOWN;
    // 'a' is bit 0 and 'c' is bit 2, so "sdc" is tested with 4.
    const uint64_t bit = 1ULL << (name[2] - 'a');
    if (masks.esata & bit) {
        char szList[1024];
        // A disk on an eSATA port is EBOX only if the device list names it; when the list cannot
        // be had, it stays ESATA.
        if (KIVOExternalPMDeviceListGet(nullptr, szList, sizeof szList) == 0 &&
            NameInList(szList, name))
            return DISK_PORT_TYPE_EBOX;
        return DISK_PORT_TYPE_ESATA;
    }
    if (masks.internal & bit)
        return DISK_PORT_TYPE_INTERNAL;
    if (masks.usb & bit)
        return DISK_PORT_TYPE_USB;
    if (masks.cache & bit)
        return DISK_PORT_TYPE_CACHE;
    return DISK_PORT_TYPE_OTHER;
}
