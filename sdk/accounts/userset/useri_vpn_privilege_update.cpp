#include <cstring>
#include <sys/stat.h>

#include "kivo_user_set.h"
#include "kvlib_file.h"

extern "C" void USERIVPNPrivilegeUpdate(const char *szNewName, const char *szOldName)
{
    struct stat st;
    char enable[16] = {};
    if (!szNewName || stat(SZF_VPN_PRIVILEGE, &st) != 0 || !S_ISREG(st.st_mode) ||
        KVLIBCFileGetKeyValue(SZF_VPN_CONF, "privilege_enable", enable, sizeof enable, 0) < 0)
        return;
    if (!szOldName) {
        if (std::strcmp(enable, "no") == 0)
            KVLIBCFileSetKeyValue(SZF_VPN_PRIVILEGE, szNewName, "0", nullptr);
        return;
    }
    if (std::strcmp(szOldName, szNewName) == 0)
        return;
    char value[16] = {};
    if (KVLIBCFileGetKeyValue(SZF_VPN_PRIVILEGE, szOldName, value, sizeof value, 0) <= 0 || !*value)
        return;
    KVLIBCFileRemoveKey(SZF_VPN_PRIVILEGE, szOldName);
    KVLIBCFileSetKeyValue(SZF_VPN_PRIVILEGE, szNewName, value, nullptr);
}
