/*
 * Checks that the system partition can hold the extracted patch, and otherwise leaves a message
 * for the user; AnalyzePatch turns the failure into code 16.
 */
#include "internal.h"
#include "progress/progress.h"
#include "kivo_cxx/log.h"

extern "C" int CheckSystemPartitionSize(const UPDT_PATCH_VERSION *pVer)
{
    if (!pVer) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (IsSysPartitionSufficient(pVer->extractsize))
        return 0;
    UPDTSetExtraMessage("System volume is insufficient to extract upgrade patch, please "
                                 "backup all files and restore to factory default.");
    return -1;
}
