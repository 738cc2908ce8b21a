// The -c road: the build the device came from, then the walk.
#include "config/config_upgrade.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <syslog.h>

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

}  // namespace

extern "C" int UPDTConfigUpgradeWith(const char* szVersionFile, const char* szEvent, int blMigration,
                                     const UPDT_CONFIG_TABLES* pTables)
{
    if (!szVersionFile || !*szVersionFile || !szEvent) {
        syslog(LOG_ERR, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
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
        syslog(LOG_ERR, "%s:%d bad parameters: %s", __FILE_NAME__, __LINE__, szEvent);
        return -1;
    }

    char szBuild[64] = {};
    if (KVLIBCFileGetKeyValue(szVersionFile, "buildnumber", szBuild, sizeof(szBuild), 0) <= 0 ||
        !szBuild[0]) {
        syslog(LOG_ERR, "%s:%d failed to get buildnumber from %s", __FILE_NAME__, __LINE__, szVersionFile);
        return -1;
    }
    unsigned int prevBuild = ParseBuild(szBuild);
    if (prevBuild == 0) {
        syslog(LOG_ERR, "%s:%d bad original version number: %s, event: %s", __FILE_NAME__, __LINE__,
               szBuild, szEvent);
        return -1;
    }
    syslog(LOG_ERR, "%s:%d Original version number before upgrade: %s, event: %s", __FILE_NAME__,
           __LINE__, szBuild, szEvent);
    return UPDTRunConfigTablesWith(prevBuild, found->event, blMigration, pTables);
}

extern "C" int UPDTConfigUpgrade(const char* szVersionFile, const char* szEvent, int blMigration)
{
    return UPDTConfigUpgradeWith(szVersionFile, szEvent, blMigration, nullptr);
}
