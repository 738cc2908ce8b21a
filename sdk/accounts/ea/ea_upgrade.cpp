/*
 * Sends an upgrade request to the stream, resource or attribute converter according to szKind, and
 * passes that converter's result back unchanged.
 */
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOEAUpgrade(const char *szPath, const char *szKind)
{
    if (!szPath || !szKind) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (std::strcmp(szKind, SZ_EA_KIND_STREAM) == 0)
        return EAIUpgradeStream(szPath);
    if (std::strcmp(szKind, SZ_EA_KIND_RESOURCE) == 0)
        return EAIUpgradeResource(szPath);
    // The exact kinds are tested first, so this prefix test sees only the remaining names.
    if (std::strncmp(szKind, "KIVO", 4) == 0)
        return EAIUpgradeAttr(szPath, szKind);
    KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
    return -1;
}
