/*
 * Looks up a user's line in the rsyncd secrets file and returns what follows the colon; "admin" is
 * looked up as "root".
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "kivo_cxx/log.h"
#include "kivo_netbkp.h"
#include "kvlib_file.h"

extern "C" int KIVONetBackupGetServerPasswd(const char *szName, char *szOut, int cb)
{
    if (!szName || !szOut || cb <= 0)
        return -1;
    const std::string match = (strcmp(szName, "admin") == 0 ? std::string("root") : szName) + ":";
    char line[3090];
    if (KVLIBCFileGetLine(SZF_RSYNCD_SECRETS, match.c_str(), line, sizeof line, 0) <= 0) {
        KIVO_LOG_FN(LOG_ERR, "can not get rsync server password! ");
        return -1;
    }
    const char *colon = strchr(line, ':');
    if (!colon) {
        KIVO_LOG_FN(LOG_ERR, "%s format error! ", SZF_RSYNCD_SECRETS);
        return -1;
    }
    // Splitting at the first colon keeps later ones: "root:a:b" yields "a:b".
    snprintf(szOut, cb, "%s", colon + 1);
    return 0;
}
