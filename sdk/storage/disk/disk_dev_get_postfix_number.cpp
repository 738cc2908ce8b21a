/*
 * Finds the number of an external disk in two steps: the table of its port type gives the GUID for
 * the device name, and KIVODiskGuidGetPostfixNumber turns that into the number. *pNumber is set to
 * -1 before the lookups, so a failed one leaves no old number behind.
 */
#include "internal.h"
#include "kivo_disk.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVODiskDevGetPostfixNumber(const char *szDevName, int *pNumber, DISK_PORT_TYPE type)
{
    if (!szDevName || !pNumber) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *pNumber = -1;
    const char *szTab = kivo::storage::PortKindFile(type, "/tmp/esataguidtab", "/tmp/usbguidtab");
    if (!szTab) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    char szGuid[256] = "";
    if (KVLIBCFileGetKeyValue(szTab, szDevName, szGuid, sizeof szGuid, 0) <= 0) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    return KIVODiskGuidGetPostfixNumber(szGuid, pNumber, type);
}
