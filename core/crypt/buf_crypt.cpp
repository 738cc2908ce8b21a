/*
 * Forwards to BufCrypt with its own name for the log lines.
 */
#include "internal.h"

extern "C" int KIVOBufCrypt(const void *pIn, int cbIn, void *pOut, int *pcbOut)
{
    return kivo::core::crypt::BufCrypt(pIn, cbIn, pOut, pcbOut, __func__);
}
