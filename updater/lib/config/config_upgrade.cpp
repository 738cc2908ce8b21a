// The -c road: the build the device came from, then the walk.
#include "config/config_upgrade.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

#include <charconv>
#include <cstring>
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

}  // namespace

extern "C" int UPDTConfigUpgradeWith(const char* szVersionFile, const char* szEvent, int blMigration,
                                     const UPDT_CONFIG_TABLES* pTables)
{
    if (!szVersionFile || !*szVersionFile || !szEvent) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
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
        return -1;
    }

    char szBuild[64] = {};
    if (KVLIBCFileGetKeyValue(szVersionFile, "buildnumber", szBuild, sizeof(szBuild), 0) <= 0 ||
        !szBuild[0]) {
        KIVO_LOG(LOG_ERR, "failed to get buildnumber from %s", szVersionFile);
        return -1;
    }
    unsigned int prevBuild = ParseBuild(szBuild);
    if (prevBuild == 0) {
        KIVO_LOG(LOG_ERR, "bad original version number: %s, event: %s", szBuild, szEvent);
        return -1;
    }
    KIVO_LOG(LOG_ERR, "Original version number before upgrade: %s, event: %s", szBuild, szEvent);
    return UPDTRunConfigTablesWith(prevBuild, found->event, blMigration, pTables);
}

extern "C" int UPDTConfigUpgrade(const char* szVersionFile, const char* szEvent, int blMigration)
{
    return UPDTConfigUpgradeWith(szVersionFile, szEvent, blMigration, nullptr);
}
