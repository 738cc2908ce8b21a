/*
 * Sets one key of a section that already holds pairs: the section is read into a hash, the key is
 * set there, and KVLIBCFileSetSection writes the whole hash back.
 */
#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileSetSectionValue(const char *szFile, const char *szSection,
                                         const char *szKey, const char *szValue,
                                         const char *szFormat)
{
    if (!KVLIBC_CHECK_ARG(szFile, "((void *)0) != szFile") ||
        !KVLIBC_CHECK_ARG(szSection, "((void *)0) != szSection") ||
        !KVLIBC_CHECK_ARG(szKey, "((void *)0) != szKey") ||
        !KVLIBC_CHECK_ARG(szValue, "((void *)0) != szValue") ||
        !KVLIBC_CHECK_ARG(szFormat, "NULL != szFormat"))
        return -1;
    if (!CheckPair(szKey, szValue))
        return -1;
    SzHash section(KVLIBCSzHashAlloc(1024));
    const int n = ReadSection(szFile, szSection, section);
    if (n <= 0) {
        // A key is set in a section that holds pairs, never added to an empty one.
        if (n == 0)
            KVLIBC_ERR_SET(ERR_SECTION_NOT_FOUND);
        return -1;
    }
    // The owner's address is passed so that the call can exchange the block; get() is therefore
    // read afterwards.
    if (KVLIBCSzHashSetValue(section.addr(), szKey, szValue) < 0) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // An answer of 1 becomes 0 here, and 0 (nothing changed) counts as failure.
    return KVLIBCFileSetSection(szFile, szSection, nullptr, section.get(), szFormat) == 1 ? 0 : -1;
}
