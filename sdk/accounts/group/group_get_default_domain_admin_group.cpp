/*
 * Builds a comma-separated pair of "@"-prefixed group names for a domain's administrators and
 * copies it into the caller's buffer. Without a regular file at SZF_WINBINDD_PID the names are put
 * together from szWorkgroup. Otherwise they are looked up by SID, and szWorkgroup is only checked
 * for null.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVOGroupGetDefaultDomainAdminGroup(const char* szWorkgroup, char* szBuf, int cbBuf)
{
    if (!szWorkgroup || !szBuf || cbBuf <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct stat st;
    std::string value;
    if (stat(SZF_WINBINDD_PID, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The domain service is not running: the groups by their usual names.
        const std::string w(szWorkgroup);
        value = "@" + w + "\\Enterprise Admins,@" + w + "\\Domain Admins";
    } else {
        char szSid[512];
        if (KIVOWinDomSidGet(szSid, sizeof szSid) != 1) {
            KIVO_LOG(LOG_DEBUG, "Fail to get domain sid[0x%04X %s:%d]", KIVO_ERR_STATE_ARGS);
            return -1;
        }
        char names[2][515];
        const char* const rids[2] = {"512", "519"};
        for (int i = 0; i < 2; ++i) {
            // A domain SID of S-1-5-21-1-2-3 gives S-1-5-21-1-2-3-512 first, then the same with
            // 519.
            const std::string sid = std::string(szSid) + "-" + rids[i];
            if (KIVODomainNameGetBySid(sid.c_str(), names[i], sizeof names[i]) != 0) {
                KIVO_LOG(LOG_DEBUG, "KIVODomainNameGetBySid(%s) fail", sid.c_str());
                return -1;
            }
        }
        value = std::string("@") + names[0] + ",@" + names[1];
    }
    // The closing NUL counts: 30 characters need a cbBuf of at least 31, and a smaller buffer is
    // left untouched.
    if (value.size() + 1 > static_cast<size_t>(cbBuf)) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(szBuf, value.c_str(), value.size() + 1);
    return 0;
}
