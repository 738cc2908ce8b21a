/*
 * Fetches one value by loading its section into a temporary hash and looking the key up there.
 * Success gives 0, not a length.
 */
#include <cstdio>

#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileGetSectionValue(const char *szFile, const char *szSection,
                                         const char *szKey, char *szValue, int cbValue)
{
    if (!KVLIBC_CHECK_ARG(szFile, "((void *)0) != szFile") ||
        !KVLIBC_CHECK_ARG(szSection, "((void *)0) != szSection") ||
        !KVLIBC_CHECK_ARG(szKey, "((void *)0) != szKey") ||
        !KVLIBC_CHECK_ARG(szValue, "((void *)0) != szValue") ||
        !KVLIBC_CHECK_ARG(cbValue > 0, "0 < cbValue"))
        return -1;
    SzHash section(KVLIBCSzHashAlloc(1024));
    // A failed allocation is caught in here, where the hash is checked before use.
    const int n = ReadSection(szFile, szSection, section);
    if (n < 0)
        return -1;
    // A section that exists but holds no pairs ends here too.
    if (n == 0) {
        KVLIBC_ERR_SET(ERR_SECTION_NOT_FOUND);
        return -1;
    }
    const char *value = KVLIBCSzHashGetValue(section.get(), szKey);
    if (!value) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    // A value that does not fit is cut to cbValue - 1 bytes, and the call still gives 0.
    snprintf(szValue, static_cast<size_t>(cbValue), "%s", value);
    return 0;
}
