/*
 * Adds the disks of one port kind to a list the caller has already allocated. Sorting covers the
 * whole list, entries from before the call included. A failed push returns -1 and does not take
 * back the names added so far.
 */
#include "../util/internal.h"
#include "internal.h"
#include "kivo_external.h"

extern "C" int KIVOExternalDiskPortEnum(DISK_PORT_TYPE type, PKVLIBSZLIST *ppList)
{
    if (type == DISK_PORT_TYPE_UNKNOWN || !ppList || !*ppList) {
        KIVO_LOG(LOG_ERR, "device name list can not be NULL");
        return -1;
    }
    std::vector<std::string> names;
    bool found = false;
    if (kivo::storage::PortEnumNames(type, &names, &found) != 0)
        return -1;
    for (const auto &name : names) {
        if (KVLIBCSzListPush(ppList, name.c_str()) < 0 || !*ppList)
            return -1;
    }
    if (found)
        KVLIBCSzListSort(*ppList, KVLIBSZLIST_SORT_STR);
    return 0;
}
