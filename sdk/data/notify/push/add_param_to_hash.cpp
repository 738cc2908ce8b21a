/*
 * Adds the fields that describe an event and the device to the parameters of a push request: local
 * time, target filter, category, token and build number. It stops at the first failure with -1.
 * Fields set before that stay in the hash, which still belongs to the caller.
 */
#include <cstring>
#include <ctime>
#include <string>

#include "../internal.h"
#include "internal.h"
#include "kivo_notify.h"

namespace {

using namespace kivo::notify;

bool SetEventParam(PKVLIBSZHASH* pp, const char* szKey, const std::string& value, const char* szFail)
{
    if (KVLIBCSzHashSetValue(pp, szKey, value.c_str()) < 0) {
        KIVO_LOG(LOG_ERR, "%s", szFail);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int AddParamToHash(PKVLIBSZHASH *ppParams, const char *szCategory,
                              const char *szTargetFilter)
{
    if (!ppParams || !*ppParams || !szCategory || !szTargetFilter) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The "+" of the offset is encoded with the rest of the form body.
    char when[32] = {};
    const time_t now = ::time(nullptr);
    struct tm tm;
    // strftime returns 0 when the text does not fit. In the C locale it takes 25 characters (10
    // date, 8 time, 5 offset, 2 blanks), which fits the 32 bytes.
    if (!localtime_r(&now, &tm) || std::strftime(when, sizeof when, "%Y-%m-%d %X %z", &tm) == 0 ||
        !SetEventParam(ppParams, "local_time", when, "Cant set local_time"))
        return -1;
    if (!SetEventParam(ppParams, "target_filter", szTargetFilter, "Cant set target_filter") ||
        !SetEventParam(ppParams, "event_category", szCategory, "Cant set event_category"))
        return -1;
    char serial[16] = {}, token[33] = {};
    // The serial is fetched because the call delivers both, but only the token goes into the
    // request.
    if (KIVODktokenGetToken(serial, sizeof serial, token, sizeof token) != 0 ||
        !SetEventParam(ppParams, "dk_token", token, "Failed to set dk token.")) {
        KIVO_LOG(LOG_ERR, "Failed to set dk token.");
        return -1;
    }
    std::string build;
    if (!BuildNumber(build)) {
        KIVO_LOG(LOG_ERR, "Cant get build version");
        return -1;
    }
    return SetEventParam(ppParams, "dk_version", build, "Cant get build version") ? 0 : -1;
}
