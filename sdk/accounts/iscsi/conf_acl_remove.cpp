/*
 * Drops one initiator's rule for one target, building the section name just as KIVOISCSIConfAclAdd
 * does. Both apply the same ValidInitiator check, and a rule that is not there counts as removed.
 */
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

extern "C" int KIVOISCSIConfAclRemove(unsigned int tid, const char *szInitiator)
{
    if (tid < 1 || tid > KIVO_ISCSI_TID_MAX || !ValidInitiator(szInitiator)) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        return SectionRemove(kAcls, "iSCSI_ACL_T" + std::to_string(tid) + "_" + szInitiator);
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
