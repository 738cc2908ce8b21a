/*
 * Turns one code-page setting from a number into a three-letter language code by table lookup. The
 * stored value is read first, with "850" standing in when there is none, and is left alone if it
 * is a language code already. Otherwise the number is looked up and the code written back through
 * the settings setter.
 */
#include <cstdlib>
#include <cstring>

#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "steps/common/step_log.h"
#include "steps/device/internal.h"

namespace kivo::updt::device {

namespace {

struct CodePage {
    int number;
    const char* szCode;
};

constexpr CodePage kCodePages[] = {
    {852, "plk"}, {866, "rus"}, {932, "jpn"}, {936, "chs"}, {949, "krn"}, {950, "cht"}, {1254, "trk"},
};
constexpr const char* kDefaultCode = "enu";

// The default is tested apart from the table because "enu" has no row there.
bool IsLanguageCode(const char* sz)
{
    if (std::strcmp(sz, kDefaultCode) == 0)
        return true;
    for (const CodePage& c : kCodePages)
        if (std::strcmp(sz, c.szCode) == 0)
            return true;
    return false;
}

}  // namespace

void UpgradeCodePageByKey(const char* szKey)
{
    char szValue[8] = {};
    if (KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO, szKey, szValue, sizeof szValue, 0) <= 0)
        std::strcpy(szValue, "850");
    // The walk runs twice per upgrade; a converted key must not turn to "enu".
    if (!IsLanguageCode(szValue)) {
        // "1254" becomes "trk". "850", or text without leading digits, which atoi reads as 0,
        // matches no row and becomes "enu".
        const int number = std::atoi(szValue);
        const char* szCode = kDefaultCode;
        for (const CodePage& c : kCodePages)
            if (c.number == number)
                szCode = c.szCode;
        // The function returns nothing, so a failed write is just logged and the caller goes on
        // with its next key.
        if (KVLIBCINFOSetKeyValue(szKey, szCode) != 0)
            UPDT_STEP_LOG(LOG_ERR, "Failed to set key [%s] to value [%s]", szKey, szCode);
    }
    UPDT_STEP_LOG(LOG_ERR, "%s", "UpgradeCodePageByKey");
}

}  // namespace kivo::updt::device
