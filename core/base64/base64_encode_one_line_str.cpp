/*
 * Encodes up to cb bytes, stopping at the first three-byte group that starts with NUL.
 */
#include "internal.h"

extern "C" char *SzBase64EncodeOneLineStr(const char *sz, int cb)
{
    return kivo::core::base64::EncodeOneLine(sz, cb, true);
}
