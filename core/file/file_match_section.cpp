/*
 * Tells whether a line is the header of the named section. Bad arguments give -1, so the result is
 * no plain boolean.
 */
#include "internal.h"

extern "C" int KVLIBCFileMatchSection(const char *szLine, int len, const char *szSection)
{
    if (!szLine || !szSection || len < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string_view line(szLine, static_cast<size_t>(len));
    return kivo::core::file::IsHeaderOf(line, szSection) ? 1 : 0;
}
