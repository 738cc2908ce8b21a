/*
 * Formats a user as one passwd line with "x" in the password field, in a buffer that the caller
 * owns and may reuse between calls. Fields are checked before the buffer is touched.
 */
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace {

bool PackFieldHasAny(const char *sz, const char *chars)
{
    return sz && std::strpbrk(sz, chars) != nullptr;
}

}  // namespace

extern "C" int KIVOUserDBPack(PKIVOUSER pUser, char **ppBuf, size_t *pcb)
{
    if (!pUser || !ppBuf || !pcb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!pUser->szName || !*pUser->szName || PackFieldHasAny(pUser->szName, ":\r\n")) {
        KVLIBC_ERR_SET(ERR_USER_INVALID_NAME);
        return -1;
    }
    // Fields of one passwd line: nothing may end it or add a field.
    if (PackFieldHasAny(pUser->szHome, ":\r\n") || PackFieldHasAny(pUser->szShell, ":\r\n") ||
        PackFieldHasAny(pUser->szGecos, "\r\n")) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szIds[32];
    std::snprintf(szIds, sizeof szIds, "%d:%d", pUser->uid, pUser->gid);
    const char *gecos = pUser->szGecos ? pUser->szGecos : "";
    const char *home = pUser->szHome ? pUser->szHome : "";
    const char *shell = pUser->szShell ? pUser->szShell : "";
    // The 3 is for ":x:", and the last 1 for the terminator. Name "bob", ids "1026:100", no
    // description, home "/h" and shell "/s" need 3+3+8+1+0+1+2+1+2+1 = 22 bytes.
    const size_t need = std::strlen(pUser->szName) + 3 + std::strlen(szIds) + 1 + std::strlen(gecos) + 1 +
                        std::strlen(home) + 1 + std::strlen(shell) + 1;
    if (KVLIBCCheckAndRealloc(reinterpret_cast<void **>(ppBuf), pcb, need) != 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCCheckAndRealloc() failed! kivoerr=0x%04X", KVLIBCErrGet());
        return -1;
    }
    const int n = std::snprintf(*ppBuf, *pcb, "%s:x:%s:%s:%s:%s", pUser->szName, szIds, gecos, home, shell);
    // The count includes the terminator, and KIVOUserDBSet stores exactly that many bytes.
    return n + 1;
}
