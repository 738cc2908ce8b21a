/*
 * Modifying without the replace flag drops the section's headers and pairs; comments inside it
 * stay.
 */
#include "internal.h"

extern "C" int KVLIBCFileRemoveSection(const char *szFile, const char *szSection)
{
    return KVLIBCFileModifySection(szFile, szSection, nullptr, nullptr, 0, nullptr);
}
