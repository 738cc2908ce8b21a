/*
 * Lists the shares matching typeMask into the caller's existing list, opening the cache through
 * LockedShareDb and filtering with ShareEnumTypeCheck.
 */
#include "internal.h"

using namespace kivo::share;

extern "C" int KIVOShareEnum(PKVLIBSZLIST *ppList, int typeMask)
{
    if (!ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    LockedShareDb db;
    if (!db)
        return -1;
    KIVOSHAREDBFILTER filter = {nullptr, ShareEnumTypeCheck, nullptr};
    return KIVOShareDBEnum(db.get(), ppList, &filter, 0, typeMask);
}
