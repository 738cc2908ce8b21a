/*
 * Tells whether a pair format can be used; null passes and stands for the default.
 */
#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileCheckFormat(const char *szFormat)
{
    if (ValidPairFormat(szFormat))
        return 1;
    KVLIBC_ERR_SET(ERR_BAD_FORMAT);
    return 0;
}
