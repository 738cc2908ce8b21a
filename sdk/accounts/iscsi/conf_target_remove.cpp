#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

extern "C" int KIVOISCSIConfTargetRemove(const KIVOISCSITARGET *p)
{
    if (!p) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The target lock is let go before the ACL lock is taken: never both.
    if (SectionRemove(kTargets, "iSCSI_T" + std::to_string(p->tid)) != 0)
        return -1;
    return KIVOISCSIConfTargetAclsRemove(static_cast<unsigned int>(p->tid));
}
