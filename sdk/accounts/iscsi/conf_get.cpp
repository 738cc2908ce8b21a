/*
 * Builds a configuration in memory: it loads the kinds the filter asks for, links mappings to
 * their targets and LUNs, then drops what is unmapped when asked. A failed step skips the later
 * ones and frees what was loaded, so the caller gets -1 and empty lists. After success the caller
 * frees the records with KIVOISCSIConfFree.
 */
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

extern "C" int KIVOISCSIConfGet(const KIVOISCSIFILTER *pFilter, PKIVOISCSICONF pConf)
{
    if (!pFilter || !pConf) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Set before a step can fail, because KIVOISCSIConfFree relies on them. Records the struct
    // held before are not freed.
    pConf->nLun = pConf->nTarget = pConf->nMapping = 0;
    ListInit(&pConf->luns);
    ListInit(&pConf->targets);
    ListInit(&pConf->mappings);
    bool ok = true;
    try {
        // A loader returns its record count, so only a negative result is a failure.
        if (ok && (pFilter->flags & KIVO_ISCSI_LOAD_TARGET) && KIVOISCSIITargetLoad(pFilter, pConf) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to load target configuration");
            ok = false;
        }
        if (ok && (pFilter->flags & KIVO_ISCSI_LOAD_LUN) && KIVOISCSIILunLoad(pFilter, pConf) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to load lun configuration");
            ok = false;
        }
        if (ok && (pFilter->flags & KIVO_ISCSI_LOAD_MAPPING) && KIVOISCSIIMappingLoad(pFilter, pConf) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to load mapping configuration");
            ok = false;
        }
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        ok = false;
    }
    if (ok && KIVOISCSIIMappingMake(pConf) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to make relation of ISCSI_TARGET");
        ok = false;
    }
    if (ok && KIVOISCSIConfFilter(pFilter, pConf) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to filter ISCSI_TARGET");
        ok = false;
    }
    if (!ok) {
        KIVOISCSIConfFree(pConf);
        return -1;
    }
    return 0;
}
