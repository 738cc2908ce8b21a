/*
 * Encodes all cb bytes, NULs included, into a static buffer that later calls overwrite.
 */
#include "internal.h"

extern "C" char *SzBase64EncodeOneLine(const void *pData, int cb)
{
    return kivo::core::base64::EncodeOneLine(pData, cb, false);
}
