/*
 * Copies and releases the strings an SMS setting owns. Both functions walk the same table of
 * members, so a string member missing from that table would be shared by copies and not freed.
 */
#include <cstdlib>
#include <cstring>

#include "../internal.h"
#include "kivo_notify.h"

namespace {

char** Strings(KIVOSMSSETTING& s, int i)
{
    char** all[] = {&s.szProvider, &s.szUrlTemplate, &s.szSeparator, &s.szUser,
                    &s.szPass,     &s.szPhone1,      &s.szPhone2,    &s.szTemplateDir};
    return all[i];
}
// Must equal the number of entries in the table inside Strings, which does no range check.
constexpr int kStrings = 8;

}  // namespace

using kivo::notify::DupIfSet;

extern "C" int KIVOSmsSettingCopy(PKIVOSMSSETTING pDst, const KIVOSMSSETTING *pSrc)
{
    if (!pDst || !pSrc)
        return -1;
    KIVOSMSSETTING src = *pSrc;
    *pDst = src;
    // Cleared before duplicating, so that the free after a failed copy cannot release strings
    // still owned by the source.
    for (int i = 0; i < kStrings; ++i)
        *Strings(*pDst, i) = nullptr;
    for (int i = 0; i < kStrings; ++i)
        if (!DupIfSet(Strings(*pDst, i), *Strings(src, i))) {
            KIVOSmsSettingFree(pDst);
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
    return 0;
}

extern "C" void KIVOSmsSettingFree(PKIVOSMSSETTING pSetting)
{
    if (!pSetting)
        return;
    // The password is wiped while its length can still be read, before the loop frees it.
    if (pSetting->szPass)
        explicit_bzero(pSetting->szPass, std::strlen(pSetting->szPass));
    for (int i = 0; i < kStrings; ++i) {
        std::free(*Strings(*pSetting, i));
        *Strings(*pSetting, i) = nullptr;
    }
}
