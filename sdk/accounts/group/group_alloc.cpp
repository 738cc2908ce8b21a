/*
 * Unpacks a record into a KIVOGROUP; on failure frees it, returning null.
 */
#include "internal.h"

extern "C" PKIVOGROUP KIVOGroupAlloc(const char* szRecord)
{
    PKIVOGROUP p = nullptr;
    if (KIVOGroupDBUnpack(szRecord, &p) != 0) {
        KIVOGroupFree(p);
        return nullptr;
    }
    return p;
}
