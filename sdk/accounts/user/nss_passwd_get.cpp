/*
 * Looks a user up by name in the system's passwd data and copies the wanted fields out. A null id
 * pointer skips that id. Returns 1 when found and -1 on a null name or a failed lookup.
 */
#include "internal.h"
#include "kvlib_error.h"
#include "nss.h"

int USERINssPasswdGet(const char *szName, int *pUid, int *pGid, char *szGecos, int cbGecos, char *szHome, int cbHome,
                      char *szShell, int cbShell)
{
    using namespace kivo::user;
    if (!szName) {
        KVLIBCErrInvalidArgument("((void *)0) != szName", __FILE_NAME__, __LINE__);
        return -1;
    }
    struct passwd pw;
    std::vector<char> buf;
    if (GrowingPasswd(szName, 0, &pw, buf) != 0)
        return -1;
    if (pUid)
        *pUid = static_cast<int>(pw.pw_uid);
    if (pGid)
        *pGid = static_cast<int>(pw.pw_gid);
    CopyOut(szGecos, cbGecos, pw.pw_gecos);
    CopyOut(szHome, cbHome, pw.pw_dir);
    CopyOut(szShell, cbShell, pw.pw_shell);
    return 1;
}
