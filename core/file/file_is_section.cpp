/*
 * Tells whether the first len bytes form a section header; a null line gives 0 without setting an
 * error.
 */
#include "internal.h"

extern "C" int KVLIBCFileIsSection(const char *szLine, int len)
{
    if (!szLine || len <= 0)
        return 0;
    return kivo::core::file::IsHeader(std::string_view(szLine, static_cast<size_t>(len))) ? 1 : 0;
}
