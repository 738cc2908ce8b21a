/*
 * Cuts the platform name out of the "unique" value of a key-value file: the part between its first
 * two underscores.
 */
#include <cstring>
#include <string_view>

#include "../util/internal.h"
#include "kivo_system.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOSystemPlatformGet(const char *szFile, char *szBuf, int cbBuf)
{
    if (!szFile || !szBuf || cbBuf <= 0)
        return -1;
    char szUnique[64] = "";
    if (KVLIBCFileGetKeyValue(szFile, "unique", szUnique, sizeof szUnique, 0) <= 0) {
        KIVO_LOG(LOG_ERR, "failed to get unique from %s errno=" KIVO_ERR_STATE_FMT, szFile,
                 KIVO_ERR_STATE_ARGS);
        return -1;
    }
    const std::string_view unique(szUnique);
    const size_t first = unique.find('_');
    // For "a_bcd_e" first is 1 and second is 5, so substr(2, 3) gives "bcd". A missing first
    // underscore carries npos over, so the one check below covers both.
    const size_t second = first == std::string_view::npos ? first : unique.find('_', first + 1);
    if (second == std::string_view::npos) {
        KIVO_LOG(LOG_ERR, "failed to parse platform from unique: [%s]", szUnique);
        return -1;
    }
    kivo::storage::CopyCut(szBuf, static_cast<size_t>(cbBuf), unique.substr(first + 1, second - first - 1));
    return 0;
}
