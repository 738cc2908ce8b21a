/*
 * Passes a change of a space's reference and uuid to the layer kinds whose bit is in mask. It
 * returns 0 even when a kind fails; such a failure is only logged.
 */
#include "internal.h"
#include "kivo_cxx/log.h"

extern "C" int KIVOVirtualSpaceImplementChange(PSPACE_INFO pSpace, int flags, const char* szNewReference,
                                               const char* szOldUuid, const char* szNewUuid, int mask)
{
    for (const auto* row : kivo::storage::vspace::kRows) {
        if (!(mask & row->type))
            continue;
        const VSPACE_CHANGE_ARGS args = {flags, pSpace, szOldUuid, szNewUuid, szNewReference};
        const int r = row->pfnChange ? row->pfnChange(&args) : VSPACE_NO_SLOT;
        // A kind without a change slot is passed over without a log line.
        if (r < 0 && r != VSPACE_NO_SLOT)
            KIVO_LOG(LOG_ERR, "Failed to change on vspace [%s] of space [%s]", row->szName,
                     pSpace ? pSpace->szPath : "");
    }
    return 0;
}
