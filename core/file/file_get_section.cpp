/*
 * Reads one section's pairs; a null name is refused here, as the shared reader would take it for
 * the whole file.
 */
#include "internal.h"

extern "C" int KVLIBCFileGetSection(const char *szFile, const char *szSection,
                                    PKVLIBSZHASH *ppHash)
{
    if (!szSection) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return kivo::core::file::ReadPairs(szFile, szSection, ppHash);
}
