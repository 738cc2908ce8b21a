/*
 * Looks a user up by uid in the system's passwd data: 1 when found, 0 when there is no such user,
 * -1 on a failed call. The strings are copied out because pw's pointers lead into the local buf.
 */
#include <cerrno>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "nss.h"

int USERINssPasswdGetByUID(unsigned int uid, int *pGid, char *szName, int cbName, char *szGecos, int cbGecos,
                           char *szHome, int cbHome, char *szShell, int cbShell)
{
    using namespace kivo::user;
    struct passwd pw, *res = nullptr;
    char buf[4096];
    const int e = getpwuid_r(static_cast<uid_t>(uid), &pw, buf, sizeof buf, &res);
    if (!res) {
        if (e == 0 || e == ENOENT)
            return 0;
        // getpwuid_r returns its error instead of setting errno, which %m prints.
        errno = e;
        KIVO_LOG(LOG_ERR, "getpwuid_r [%u] failed. %m", uid);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    if (pGid)
        *pGid = static_cast<int>(pw.pw_gid);
    CopyOut(szName, cbName, pw.pw_name);
    CopyOut(szGecos, cbGecos, pw.pw_gecos);
    CopyOut(szHome, cbHome, pw.pw_dir);
    CopyOut(szShell, cbShell, pw.pw_shell);
    return 1;
}
