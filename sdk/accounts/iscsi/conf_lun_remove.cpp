/*
 * Removes the section named after the record's lid; mappings that name the LUN stay in their own
 * file.
 */
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

extern "C" int KIVOISCSIConfLunRemove(const KIVOISCSILUN *p)
{
    if (!p) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return SectionRemove(kLuns, "iSCSI_L" + std::to_string(p->lid));
}
