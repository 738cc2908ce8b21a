/*
 * Gives S3 backup sets their allocate and free calls over the S3 kind's field table.
 */
#include "internal.h"
#include "kvlib_error.h"

using kivo::backup::KindOf;

extern "C" PKIVONETBKPS3CONF KIVONetBkpS3ConfAlloc(const char *szSection, PKVLIBSZHASH pPairs)
{
    return static_cast<PKIVONETBKPS3CONF>(kivo::backup::Alloc(*KindOf(KIVO_BKP_KIND_S3), szSection, pPairs));
}

extern "C" void KIVONetBkpS3ConfFree(PKIVONETBKPS3CONF pSet)
{
    // Null is reported through the error state, as there is no return value; the shared Free is
    // still called.
    if (!pSet)
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
    kivo::backup::Free(*KindOf(KIVO_BKP_KIND_S3), pSet);
}

extern "C" void KIVONetBkpS3ConfFreeAll(PKIVONETBKPS3CONF *sets, int count)
{
    if (!sets || count <= 0)
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
    kivo::backup::FreeAll(*KindOf(KIVO_BKP_KIND_S3), reinterpret_cast<void **>(sets), count);
}
