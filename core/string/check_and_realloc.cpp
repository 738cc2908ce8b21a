/*
 * Makes sure a heap buffer holds at least cbNeed bytes by allocating it, growing it or leaving it
 * alone, and sets *pcbAlloc to match. A first allocation is zeroed, while bytes gained by growth
 * are not.
 */
#include <cerrno>
#include <cstdlib>

#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KVLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed)
{
    if (!ppData || !pcbAlloc || cbNeed == 0 || (*ppData && *pcbAlloc == 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!*ppData) {
        *ppData = calloc(1, cbNeed);
        if (!*ppData) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            KIVO_LOG(LOG_ERR, "NULL == *ppData, NULL == malloc(%zd). errno=%d/%m",
                     static_cast<ssize_t>(cbNeed), errno);
            return -1;
        }
    } else if (*pcbAlloc >= cbNeed) {
        return 0;
    } else {
        *ppData = reallocf(*ppData, cbNeed);
        // reallocf has already freed the old block, so the contents are gone and *ppData is left
        // null; a next call allocates from scratch.
        if (!*ppData) {
            int e = errno;
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            errno = e;
            KIVO_LOG(LOG_ERR, "NULL != *ppData, cbNeed=[%zd] > *pcbAlloc=[%zd]. errno=%d/%m",
                     static_cast<ssize_t>(cbNeed), static_cast<ssize_t>(*pcbAlloc), e);
            return -1;
        }
    }
    *pcbAlloc = cbNeed;
    return 0;
}
