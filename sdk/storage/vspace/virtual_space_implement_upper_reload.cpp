/*
 * Loads the layers above a given type again, from the bottom up, each on the device the one before
 * it produced. The hash only tells which layers belong to the space; it is not updated with the
 * new devices. It is the counterpart of KIVOVirtualSpaceImplementUpperUnload.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KIVOVirtualSpaceImplementUpperReload(int type, const char* szDevice, const char* szUuid,
                                                    PSPACE_INFO pSpace, PKVLIBSZHASH pHash, char* szOut, int cbOut)
{
    using namespace kivo::storage::vspace;
    if (!szDevice || !szUuid || !pSpace || !pHash) {
        KIVO_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    std::string work = szDevice;
    int ret = 0;
    bool above = false;
    for (const auto* row : kRows) {
        // Rows up to and including the given type are skipped. An unknown type skips them all, and
        // szDevice comes back as the result.
        if (!above) {
            above = row->type == type;
            continue;
        }
        if (!KVLIBCSzHashGetValue(pHash, row->szName))
            continue;
        void* set = row->pfnConfigGet ? row->pfnConfigGet() : nullptr;
        void* config = nullptr;
        if (set) {
            const VSPACE_CONFIG_QUERY q = {szUuid, pSpace, set};
            if (!row->pfnConfigSearch || row->pfnConfigSearch(&q, &config) != 1) {
                KIVO_LOG(LOG_ERR, "Failed to find config of [%s] on space [%s]", row->szName, pSpace->szPath);
                config = nullptr;
            }
        }
        char dev[VSPACE_DEV_SIZE] = "";
        const VSPACE_OP_ARGS args = {work.c_str(), pSpace, config};
        const bool ok = row->pfnLoad && row->pfnLoad(&args, dev) >= 0;
        // The set is released after the load, which still uses config, and before the failure
        // check, so both outcomes free it.
        if (row->pfnConfigFree)
            row->pfnConfigFree(set);
        if (!ok) {
            KIVO_LOG(LOG_ERR, "Failed to load [%s] on [%s]", row->szName, work.c_str());
            ret = -1;
            // Leaves the loop rather than the function, so the caller still gets the highest
            // device that works: if row 1 loads and row 2 fails, that is row 1's, with -1.
            break;
        }
        work = dev;
    }
    if (cbOut >= 0)
        PutDevice(szOut, cbOut, work.c_str());
    return ret;
}
