#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

namespace kivo::iscsi {

// An initiator's name becomes part of a section name: brackets, blanks or
// line ends there would end the header and forge another section.
bool ValidInitiator(const char *sz)
{
    if (!PlainText(sz, 256) || !*sz)
        return false;
    for (const char *c = sz; *c; ++c)
        if (*c == '[' || *c == ']' || *c == ' ')
            return false;
    return true;
}

}  // namespace kivo::iscsi

extern "C" int KIVOISCSIConfAclAdd(unsigned int tid, const char *szInitiator, unsigned int authority)
{
    if (tid < 1 || tid > KIVO_ISCSI_TID_MAX || !ValidInitiator(szInitiator) || authority > KIVO_ISCSI_AUTHORITY_MAX) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        return SectionWrite(kAcls, "iSCSI_ACL_T" + std::to_string(tid) + "_" + szInitiator,
                            {{"authority", std::to_string(authority)}});
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
