/*
 * Makes one formatting attempt into *pszNew: 0 means the text fitted, 1 that the buffer has grown
 * and the caller must format again with a fresh va_list, -1 that it failed. FormatLoop does the
 * repeating.
 */
#include <cstdio>
#include <cstdlib>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCStrVFormat(char **pszNew, size_t *pcbAlloc, int *pcbOut, const char *format, va_list args)
{
    if (!pszNew) {
        KVLIBCErrInvalidArgument("((void *)0) != pszNew", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!*pszNew) {
        KVLIBCErrInvalidArgument("((void *)0) != *pszNew", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!pcbAlloc) {
        KVLIBCErrInvalidArgument("((void *)0) != pcbAlloc", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (*pcbAlloc == 0) {
        KVLIBCErrInvalidArgument("0 != *pcbAlloc", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (!format) {
        KVLIBCErrInvalidArgument("NULL != format", __FILE_NAME__, __LINE__);
        return -1;
    }
    int n = vsnprintf(*pszNew, *pcbAlloc, format, args);
    if (pcbOut)
        *pcbOut = n;
    if (n < 0) {
        // From here on a failure frees the buffer and nulls the caller's pointer, whereas the
        // argument checks above leave both alone.
        free(*pszNew);
        *pszNew = nullptr;
        KVLIBC_ERR_SET(ERR_FORMAT_FAILED);
        return -1;
    }
    // vsnprintf returns the full length without the zero byte, so an equal size is too small: 8
    // characters in 8 bytes lead to a 9-byte buffer and another try.
    if (static_cast<size_t>(n) < *pcbAlloc)
        return 0;
    *pszNew = static_cast<char *>(reallocf(*pszNew, static_cast<size_t>(n) + 1));
    if (!*pszNew) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    *pcbAlloc = static_cast<size_t>(n) + 1;
    return 1;
}
