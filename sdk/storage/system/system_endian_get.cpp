/*
 * Tells the byte order of the running system when both arguments are null, otherwise that of the
 * system under szRoot, with szPlatform as the fallback.
 */
#include <bit>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_system.h"

using namespace kivo::storage;

extern "C" int KIVOSystemEndianGet(const char *szRoot, const char *szPlatform)
{
    // The running system: the byte order this library was built for.
    if (!szRoot && !szPlatform)
        return std::endian::native == std::endian::big ? KIVO_ENDIAN_BIG : KIVO_ENDIAN_LITTLE;
    int result = -1;
    if (szRoot) {
        std::string word;
        if (ReadSystemInfo(szRoot, "endian", "endian", word)) {
            if (word == "big")
                result = KIVO_ENDIAN_BIG;
            else if (word == "little")
                result = KIVO_ENDIAN_LITTLE;
            else
                KIVO_LOG(LOG_ERR, "unknown endian word [%s]", word.c_str());
        }
    }
    // Also reached when the file was unreadable or held another word. "powerpc64" matches by
    // prefix and gives big; an unlisted platform counts as little, and without a platform the
    // result stays -1.
    if (result < 0 && szPlatform)
        result = PlatformIn(szPlatform, {"ppc", "powerpc"}) ? KIVO_ENDIAN_BIG : KIVO_ENDIAN_LITTLE;
    return result;
}
