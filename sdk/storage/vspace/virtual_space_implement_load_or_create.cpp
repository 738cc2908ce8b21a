/*
 * Brings up one layer from its row, by loading it where action 2 is permitted and otherwise by
 * creating it where that is permitted. Its device then goes to the caller and into the hash under
 * the row's name. An unsupported kind, or one that permits neither action, gives -1 without a log
 * line.
 */
#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KIVOVirtualSpaceImplementLoadOrCreate(const VIRTUAL_SPACE_IMPLEMENT* pRow, const char* szDevice,
                                                     PSPACE_INFO pSpace, const char* szUuid, void* pConfigList,
                                                     PKVLIBSZHASH* ppHash, char* szOut, int cbOut)
{
    using namespace kivo::storage::vspace;
    if (!pRow || !szDevice || !pSpace || !szUuid || !ppHash || !*ppHash || !szOut || cbOut <= 0) {
        KIVO_LOG(LOG_ERR, "BAD PARAMETERS");
        return -1;
    }
    if (!pRow->pfnIsSupported || !pRow->pfnIsSupported())
        return -1;
    void* config = nullptr;
    const VSPACE_CONFIG_QUERY q = {szUuid, pSpace, pConfigList};
    if (!pRow->pfnConfigSearch || pRow->pfnConfigSearch(&q, &config) != 1)
        config = nullptr;
    // Asks the permission slot about one action; a row without that slot permits nothing.
    const auto allowed = [&](int action, void* cfg) {
        const VSPACE_CANDO_ARGS a = {pSpace->type, cfg, action, action == VSPACE_ACTION_CREATE};
        return pRow->pfnCanDo && pRow->pfnCanDo(&a) == 1;
    };
    char dev[VSPACE_DEV_SIZE] = "";
    const VSPACE_OP_ARGS args = {szDevice, pSpace, config};
    // The choice rests on permission, not on the outcome: a load that was permitted and fails
    // returns -1 without reaching the create branch.
    if (allowed(2, config)) {
        if (!pRow->pfnLoad || pRow->pfnLoad(&args, dev) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to load virtual space of space [%s], Try to create it.", pSpace->szPath);
            return -1;
        }
    } else if (allowed(VSPACE_ACTION_CREATE, nullptr)) {
        // Permission and creation both go without a configuration here, even when the search found
        // one.
        const VSPACE_OP_ARGS create = {szDevice, pSpace, nullptr};
        const int r = pRow->pfnCreate ? pRow->pfnCreate(&create, dev) : VSPACE_NO_SLOT;
        if (r < 0) {
            KIVO_LOG(LOG_ERR, "Failed to create layer [%s] on device [%s] of space [%s], ret=%d", pRow->szName,
                     szDevice, pSpace->szPath, r);
            return -1;
        }
    } else {
        return -1;
    }
    PutDevice(szOut, cbOut, dev);
    // The output is already written at this point, so -1 from here still leaves the layer's device
    // in szOut.
    return KVLIBCSzHashSetValue(ppHash, pRow->szName, dev) < 0 ? -1 : 0;
}
