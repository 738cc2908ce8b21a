/*
 * Looks up the display text of a level in the events file of the language, falling back to
 * "Unknown". The result lies in a static buffer that the next call overwrites, so callers must
 * copy it.
 */
#include <cstdio>

#include "internal.h"
#include "kvlib_file.h"

using namespace kivo::core::log;

extern "C" const char *KIVOLogLevelText(int level, const char *szLang)
{
    static char text[12];
    const char *key = level == 1   ? "11000001"
                      : level == 2 ? "11000002"
                      : level == 3 ? "11000003"
                                   : "11000000";
    const char *found = nullptr;
    PKVLIBSZHASH hash = nullptr;
    if (ValidLanguage(szLang) && (hash = KVLIBCSzHashAlloc(512)) != nullptr &&
        KVLIBCFileGetSection(EventsPath(szLang).c_str(), "11000000", &hash) > 0)
        found = KVLIBCSzHashGetValue(hash, key);
    // Copied out before the hash is freed; a text over 11 characters is cut.
    snprintf(text, sizeof text, "%s", found ? found : "Unknown");
    KVLIBCSzHashFree(hash);
    return text;
}
