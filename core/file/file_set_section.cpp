/*
 * Passes a section's new pairs to KVLIBCFileModifySection in its replace mode, after refusing a
 * null hash here.
 */
#include "internal.h"

extern "C" int KVLIBCFileSetSection(const char *szFile, const char *szSection,
                                    const char *szNewName, PKVLIBSZHASH pHash,
                                    const char *szFormat)
{
    if (!pHash) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return KVLIBCFileModifySection(szFile, szSection, szNewName, pHash,
                                   KVLIBC_FILE_SECTION_REPLACE, szFormat);
}
