#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/own_tmp_path.h"
#include "kvlib_file.h"

namespace kivo::group {

namespace {

// Anyone may create files in /tmp: an answer is taken only from root's own
// regular file that nobody else can write.
bool Trusted(bool bRemove)
{
    struct stat st;
    if (LookAtTmpName(AT_FDCWD, SZF_CURRENT_ADMINS, &st) != 0)
        return false;
    if (OwnTmpObject(st, S_IFREG) && st.st_uid == 0)
        return true;
    if (bRemove)
        PutAside(AT_FDCWD, SZF_CURRENT_ADMINS);
    return false;
}

}  // namespace

int AdminCacheGet(const char* szUser)
{
    if (!Trusted(false))
        return -1;
    char value[64] = "";
    if (KVLIBCFileGetKeyValue(SZF_CURRENT_ADMINS, szUser, value, sizeof value, 0) <= 0)
        return -1;
    const std::string v(value);
    const size_t comma = v.find(',');
    if (comma == std::string::npos || comma == 0)
        return -1;
    char* end = nullptr;
    const long long at = std::strtoll(v.c_str() + comma + 1, &end, 10);
    const time_t now = time(nullptr);
    if (end == v.c_str() + comma + 1 || now == static_cast<time_t>(-1))
        return -1;
    // An answer dated ahead of the clock is no answer.
    if (at > now || now > at + 3600)
        return -1;
    return v[0] == '1' ? 1 : 0;
}

void AdminCacheSet(const char* szUser, int answer)
{
    const time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1))
        return;
    Trusted(true);
    char value[64];
    std::snprintf(value, sizeof value, "%d,%lld", answer, static_cast<long long>(now));
    KVLIBCFileSetKeyValue(SZF_CURRENT_ADMINS, szUser, value, nullptr);
}

}  // namespace kivo::group
