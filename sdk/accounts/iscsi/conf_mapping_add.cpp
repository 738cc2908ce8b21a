/*
 * Ties a LUN to a target in a section named after both ids: tid 2 and lid 5 give iSCSI_MAP_T2_L5.
 * Adding the same pair again only changes its lun.
 */
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

extern "C" int KIVOISCSIConfMappingAdd(unsigned int tid, unsigned int lid, unsigned int lun)
{
    // A lun may be 0, while tid and lid start at 1.
    if (tid < 1 || tid > KIVO_ISCSI_TID_MAX || lid < 1 || lid > KIVO_ISCSI_LID_MAX || lun > KIVO_ISCSI_LUN_MAX) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        const Values v = {{"tid", std::to_string(tid)}, {"lid", std::to_string(lid)}, {"lun", std::to_string(lun)}};
        return SectionWrite(kMappings, "iSCSI_MAP_T" + std::to_string(tid) + "_L" + std::to_string(lid), v);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
