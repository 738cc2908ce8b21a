/*
 * Finds the service id that belongs to a share name, ignoring case, and asks SERVICEIRowGet
 * whether this model supports the service. A result of 0 means no service, as ids start at 1.
 */
#include <strings.h>

#include "kivo_service_table.h"
#include "kvlib_error.h"

extern "C" int KIVOServiceIdGet(const char *szShareName)
{
    if (!szShareName || !*szShareName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    // Download, mysql, spool and pgsql keep their data in hidden folders, not shares.
    static const struct {
        const char *name;
        int id;
    } kShares[] = {{"web", SERV_ID_WEB},     {"photo", SERV_ID_PHOTO},
                   {"NetBackup", SERV_ID_NETBACKUP}, {"video", SERV_ID_VIDEO},
                   {"music", SERV_ID_MUSIC}, {"surveillance", SERV_ID_SURVEILLANCE},
                   {"homes", SERV_ID_HOMES}};
    for (const auto &s : kShares) {
        if (strcasecmp(szShareName, s.name) != 0)
            continue;
        KIVOSERVICEINFO info;
        // An unsupported service gives the same 0 as an unknown name, but without setting a
        // parameter error here.
        return SERVICEIRowGet(s.id, &info) == 0 && info.supported ? s.id : 0;
    }
    return 0;
}
