/*
 * Adds a directory to PHP's open_basedir setting or takes one out. The current value is read from
 * the user settings, BasedirAdd or BasedirRemove works out the new one, and that is written back
 * under the same key. The value -1 is returned only for an argument that is refused.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_service_conf.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOServicePhpOpenBasedirSet(const char *szDir, int add)
{
    if (!szDir) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A control character would end the settings line and start another.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(szDir); *p; ++p)
        if (*p < 0x20 || *p == 0x7F) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    const std::string dir = szDir;
    char value[4096] = {};
    std::string next;
    // Without a readable value the old list counts as empty: adding "/volume1/web" gives just that
    // directory, and removing gives an empty value.
    if (KVLIBCFileGetKeyValue(SZF_PHP_USER_SETTING, "open_basedir", value, sizeof value, 0) <= 0) {
        KIVO_LOG(LOG_ERR,
                 "KVLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], kivoerr=[0x%04X %s:%d]",
                 SZF_PHP_USER_SETTING, "open_basedir", KIVO_ERR_STATE_ARGS);
        next = add ? dir : std::string();
    } else {
        next = add ? kivo::serviceconf::BasedirAdd(value, dir)
                   : kivo::serviceconf::BasedirRemove(value, dir);
    }
    if (KVLIBCFileSetKeyValue(SZF_PHP_USER_SETTING, "open_basedir", next.c_str(), "%s= %s\n") < 0)
        KIVO_LOG(LOG_ERR, "Failed to set php configuration: [%s], kivoerr=[0x%04X %s:%d]",
                 "open_basedir", KIVO_ERR_STATE_ARGS);
    return 0;
}
