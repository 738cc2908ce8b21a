/*
 * Reads a bond's ports from sysfs and pushes their names onto the caller's list, returning how
 * many were pushed or -1. The list stays the caller's, but its pointer may change.
 */
#include <cstdio>
#include <new>

#include "internal.h"
#include "kivo_net.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"

extern "C" int KIVONetLinkAggrPhyGet(PKIVOLINKAGGRINFO pInfo, PKVLIBSZLIST *ppList)
{
    if (!pInfo || !ppList || !*ppList || !kivo::net::IsSafeIfName(pInfo->szName)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string path = std::string("/sys/class/net/") + pInfo->szName + "/bonding/slaves";
    std::string line;
    if (kivo::net::ReadFirstLine(path, line) != 0)
        return -1;
    try {
        int pushed = 0;
        for (const std::string &name : kivo::net::SplitSlaveNames(line)) {
            // A failed push leaves the names already pushed in the list.
            if (KVLIBCSzListPush(ppList, name.c_str()) < 0)
                return -1;
            ++pushed;
        }
        return pushed;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
