/*
 * Holds the built-in table of services and fills a caller's KIVOSERVICEINFO from it.
 * SERVICEIRowGet picks the row by id, copies its fields, derives the share name from the kind of
 * share, and asks KeyIsYes about the row's support keys in the defaults file. The table is
 * constant, so only the supported field depends on the system.
 */
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "kivo_service_table.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace {

// The rows have no id of their own: their position gives it, so a new service must go in at the
// place of its id.
struct Row {
    const char *name;
    const char *link;
    const char *enableKey;
    int shareKind;
    int flag;
    int volSources;
    const char *support[3];  // keys of the defaults; none: always supported
};

// Indexed by id - 1.
constexpr Row kRows[SERV_ID_MAX] = {
    {"web", "/var/services/web", "runweb", SERV_SHARE_SHARE, 1, 1, {"supportweb"}},
    {"photo", "/var/services/photo", "runphoto", SERV_SHARE_SHARE, 1, 1, {"supportphoto", "supportmediaservice"}},
    {"NetBackup", "/var/services/NetBackup", "runnetbkp", SERV_SHARE_SHARE, 1, 1, {"netbkp"}},
    {"download", "/var/services/download", "download_enabled", SERV_SHARE_HIDDEN, 1, 13, {"support_download"}},
    {"video", "/var/services/video", "runmediaservice", SERV_SHARE_SHARE, 1, 1, {"supportmediaservice"}},
    {"music", "/var/services/music", "runmediaservice", SERV_SHARE_SHARE, 1, 1,
     {"supportmediaservice", "support_audio", "supportitunes"}},
    {"mysql", "/var/services/mysql", "runmysql", SERV_SHARE_DATABASE, 1, 1, {"supportmysql"}},
    {"spool", "/var/services/printer", "", SERV_SHARE_HIDDEN, 0, 1, {}},
    {"surveillance", "/var/services/surveillance", "runsurveillance", SERV_SHARE_SHARE, 1, 1,
     {"supportsurveillance"}},
    {"homes", "/var/services/homes", "userHomeEnable", SERV_SHARE_SHARE, 0, 1, {}},
    {"pgsql", "/var/services/pgsql", "runpgsql", SERV_SHARE_DATABASE, 1, 1, {}},
};

// A missing key counts as "no".
bool KeyIsYes(const char *szKey)
{
    char value[8] = {};
    return KVLIBCFileGetKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, szKey, value, sizeof value, 0) > 0 &&
           strcasecmp(value, "yes") == 0;
}

}  // namespace

extern "C" int SERVICEIRowGet(int id, PKIVOSERVICEINFO pInfo)
{
    // The unsigned arithmetic covers both ends in one test: id 0 wraps round to the largest
    // unsigned value, and negative ids also end up far above SERV_ID_MAX.
    if (!pInfo || static_cast<unsigned>(id) - 1 >= SERV_ID_MAX) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const Row &row = kRows[id - 1];
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->id = id;
    std::snprintf(pInfo->szName, sizeof pInfo->szName, "%s", row.name);
    std::snprintf(pInfo->szLink, sizeof pInfo->szLink, "%s", row.link);
    std::snprintf(pInfo->szEnableKey, sizeof pInfo->szEnableKey, "%s", row.enableKey);
    pInfo->shareKind = row.shareKind;
    pInfo->flag = row.flag;
    pInfo->volSources = row.volSources;
    // Indexed by shareKind, so the order must follow the SERV_SHARE_ values. For "mysql" the three
    // forms would give "@mysql", "mysql" and "@database/mysql".
    static const char *const kForms[] = {"@%s", "%s", "@database/%s"};
    std::snprintf(pInfo->szShareName, sizeof pInfo->szShareName, kForms[row.shareKind], row.name);
    // A row without keys, such as homes, is supported from the start. Otherwise one "yes" is
    // enough: photo needs either supportphoto or supportmediaservice, not both.
    pInfo->supported = row.support[0] ? 0 : 1;
    for (const char *key : row.support)
        if (key && KeyIsYes(key))
            pInfo->supported = 1;
    return 0;
}
