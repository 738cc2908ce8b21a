/*
 * Forwards to BufCrypt, the same operation as KIVOBufCrypt under another logged name.
 */
#include "internal.h"

extern "C" int KIVOBufEncrypt(const void *pIn, int cbIn, void *pOut, int *pcbOut)
{
    return kivo::core::crypt::BufCrypt(pIn, cbIn, pOut, pcbOut, __func__);
}
