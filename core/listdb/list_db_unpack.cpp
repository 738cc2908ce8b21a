/*
 * Turns a stored record back into a list by checking its fields and copying its bytes to a new
 * block the caller frees.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" PKVLIBSZLIST KVLIBCListDBUnpack(const void *pData, int cbData)
{
    if (!pData || cbData <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    const auto *p = static_cast<const unsigned char *>(pData);
    // Offsets are copied unchanged, so they are checked first: a 512-byte record must have cbAlloc
    // 512 and pEmpty 511.
    if (!kivo::core::listdb::RecordValid(p, static_cast<size_t>(cbData))) {
        KIVO_LOG(LOG_ERR, "damaged list record of %d bytes refused", cbData);
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return nullptr;
    }
    // Allocated as the list module allocates, so KVLIBCSzListFree frees it.
    auto *pList = static_cast<PKVLIBSZLIST>(std::malloc(static_cast<size_t>(cbData)));
    if (!pList) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    std::memcpy(pList, p, static_cast<size_t>(cbData));
    return pList;
}
