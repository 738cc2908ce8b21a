// The -c road: the build the device came from, then the walk.
#include "config/config_upgrade.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string_view>

#include "kvlib_file.h"

namespace {

struct EventName {
    const char* szName;
    UPDT_CONFIG_EVENT event;
};

// Compared exactly, in this order.
constexpr EventName kEventNames[] = {
    {"before_service_start", UPDT_EVENT_BEFORE_SERVICE_START},
    {"before_network_start", UPDT_EVENT_BEFORE_NETWORK_START},
    {"before_space_assemble", UPDT_EVENT_BEFORE_SPACE_ASSEMBLE},
    {"before_corvd_start", UPDT_EVENT_BEFORE_CORVD_START},
    {"all", UPDT_EVENT_ALL},
};

// The whole text must be a decimal build number: a text that merely starts
// with digits would admit steps for a build the device never ran. Anything
// else reads as 0, which callers refuse.
unsigned int ParseBuild(std::string_view text)
{
    unsigned int build = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), build, 10);
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return build;
}

// The reason a caller may show with the syslog line; cut to fit is fine here.
void Why(char* szWhy, size_t cbWhy, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void Why(char* szWhy, size_t cbWhy, const char* fmt, ...)
{
    if (!szWhy || cbWhy == 0)
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(szWhy, cbWhy, fmt, ap);
    va_end(ap);
}

}  // namespace

extern "C" int UPDTConfigUpgradeArgs(const char* szVersionFile, const char* szEvent,
                                     UPDT_CONFIG_EVENT* pEvent, unsigned int* pPrevBuild, char* szWhy,
                                     size_t cbWhy)
{
    if (!szVersionFile || !*szVersionFile || !szEvent || !pEvent || !pPrevBuild) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        Why(szWhy, cbWhy, "no version file or event");
        return -1;
    }
    const EventName* found = nullptr;
    for (const EventName& e : kEventNames) {
        if (std::strcmp(szEvent, e.szName) == 0) {
            found = &e;
            break;
        }
    }
    if (!found) {
        KIVO_LOG(LOG_ERR, "bad parameters: %s", szEvent);
        Why(szWhy, cbWhy,
            "unknown event \"%s\" (before_network_start, before_space_assemble, before_corvd_start, "
            "before_service_start or all)",
            szEvent);
        return -1;
    }

    char szBuild[64] = {};
    if (KVLIBCFileGetKeyValue(szVersionFile, "buildnumber", szBuild, sizeof(szBuild), 0) <= 0 ||
        !szBuild[0]) {
        KIVO_LOG(LOG_ERR, "failed to get buildnumber from %s", szVersionFile);
        if (access(szVersionFile, R_OK) != 0)
            Why(szWhy, cbWhy, "cannot read the version file %s: %s", szVersionFile, strerror(errno));
        else
            Why(szWhy, cbWhy, "the version file %s holds no buildnumber", szVersionFile);
        return -1;
    }
    unsigned int prevBuild = ParseBuild(szBuild);
    if (prevBuild == 0) {
        KIVO_LOG(LOG_ERR, "bad original version number: %s, event: %s", szBuild, szEvent);
        Why(szWhy, cbWhy, "the buildnumber \"%s\" of %s is not a build number", szBuild, szVersionFile);
        return -1;
    }
    KIVO_LOG(LOG_ERR, "Original version number before upgrade: %s, event: %s", szBuild, szEvent);
    *pEvent = found->event;
    *pPrevBuild = prevBuild;
    return 0;
}
