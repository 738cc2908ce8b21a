/*
 * Formats into the buffer the caller hands over, or a new one when pBuf is null. The buffer may
 * move or be freed, so the caller must go on with the returned pointer.
 */
#include "internal.h"

extern "C" char *KVLIBCStrSet(char *pBuf, size_t *pcbAlloc, int *pcbOut, const char *format, ...)
{
    if (pBuf && (!pcbAlloc || *pcbAlloc == 0)) {
        KVLIBCErrInvalidArgument("((void *)0) != pcbAlloc", __FILE_NAME__, __LINE__);
        return nullptr;
    }
    size_t cb = pBuf ? *pcbAlloc : 0;
    va_list args;
    va_start(args, format);
    char *r = kivo::core::string::FormatLoop(pBuf, &cb, pcbOut, format, args);
    va_end(args);
    if (pcbAlloc)
        *pcbAlloc = r ? cb : 0;
    return r;
}
