/*
 * Fills the library's descriptors and moves values through the database scrambler. One table set
 * is built on first use and shared by the whole process. The scrambler is its own inverse, so
 * DbtEncode scrambles for KVLIBCBdbSet and descrambles for DbtCopyout.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace kivo::core::bdb {

bool DbtSet(DBT *pDbt, const void *p, size_t cb)
{
    if (!pDbt || !p || cb == 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return false;
    }
    // Nothing is copied, so the caller's bytes must outlive the descriptor; the cast is needed
    // because DBT has no const pointer.
    pDbt->data = const_cast<void *>(p);
    pDbt->size = cb;
    return true;
}

const kivo::FoldedScrambler *TableInit()
{
    static kivo::FoldedScrambler tables;
    static bool built = false;
    if (!built) {  // a failed build is tried again on the next value
        built = KVLIBCryptScramblerInit(KVLIB_SCRAMBLER_DB, &tables.tables) == 0;
        // Folding reads the finished tables, so it has to follow a successful build.
        if (built)
            kivo::FoldScrambler(tables);
    }
    return built ? &tables : nullptr;
}

int DbtEncode(const DBT *pDbt, void *pOut, size_t cbOut)
{
    if (!pOut) {
        KVLIBCErrInvalidArgument("((void *)0) != ppData", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (cbOut < pDbt->size) {
        KIVO_LOG(LOG_ERR, "iLen is not enough!!");
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    const kivo::FoldedScrambler *t = TableInit();
    if (!t)
        return -1;
    kivo::Scramble(*t, pDbt->data, pDbt->size, pOut);
    return 0;
}

// On entry *ppData must be null or a heap block of at least *pcbData bytes, because it may be
// freed or reallocated here.
int DbtCopyout(const DBT *pDbt, void **ppData, size_t *pcbData, bool bDescramble)
{
    if (!ppData || !pcbData) {
        KIVO_LOG(LOG_ERR, "Invaild Argument (%s)=[%d]\n",
                 !ppData ? "((void *)0) != ppData" : "NULL != pcbData", 0);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The pair's length is that of the last value read into the buffer; an
    // empty value leaves nothing to grow from.
    size_t cbAlloc = *ppData ? *pcbData : 0;
    if (*ppData && cbAlloc == 0) {
        std::free(*ppData);
        *ppData = nullptr;
    }
    // An empty value still asks for one byte, so the caller gets a buffer although *pcbData
    // becomes 0.
    const size_t cbNeed = pDbt->size > 0 ? pDbt->size : 1;
    if (KVLIBCCheckAndRealloc(ppData, &cbAlloc, cbNeed) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCCheckAndRealloc failed. kivoerr=0x%04X", KVLIBCErrGet());
        *pcbData = 0;
        return -1;
    }
    // Clearing cbAlloc bytes, not just the value's size, keeps the tail of a longer earlier value
    // from showing behind a shorter one.
    std::memset(*ppData, 0, cbAlloc);
    if (bDescramble) {
        if (DbtEncode(pDbt, *ppData, cbAlloc) != 0)
            return -1;
    } else if (pDbt->size) {
        std::memcpy(*ppData, pDbt->data, pDbt->size);
    }
    *pcbData = pDbt->size;
    return 0;
}

}  // namespace kivo::core::bdb
