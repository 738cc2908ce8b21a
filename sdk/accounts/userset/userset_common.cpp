#include <cstring>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_unicode.h"

namespace kivo::userset {

bool Renamed(const char* szOldName, const PKIVOUSER pUser)
{
    return szOldName && pUser && pUser->szName && std::strcmp(szOldName, pUser->szName) != 0;
}

int MoveFolder(const std::string& from, const std::string& to, bool bForce)
{
    struct stat src {}, dst {};
    if (lstat(to.c_str(), &dst) == 0 &&
        !(lstat(from.c_str(), &src) == 0 && src.st_dev == dst.st_dev && src.st_ino == dst.st_ino)) {
        KVLIBC_ERR_SET(ERR_MOVE_FAILED);
        return -1;
    }
    if (bForce)
        return KVLIBCExec("/bin/mv", "-f", from.c_str(), to.c_str(), nullptr);
    return KVLIBCExec("/bin/mv", from.c_str(), to.c_str(), nullptr, nullptr);
}

std::string UpperName(const char* szName)
{
    char key[KIVO_USER_KEY_MAX];
    const int n = szName ? KVLIBCUnicodeUTF8StrUpper(szName, key, sizeof key) : -1;
    if (n <= 0 || n >= static_cast<int>(sizeof key))
        return "";
    return std::string(key, static_cast<size_t>(n));
}

}  // namespace kivo::userset
