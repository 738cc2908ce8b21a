/*
 * Rules shared by the group cache: how a name becomes a key, how a gid is read from a stored
 * record, and which groups count as local.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/account_change.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"

namespace kivo::group {

const CacheFile kFiles[3] = {{&KIVOGROUPDB::pGRPName, SZ_GROUPDB_NAME_SUFFIX, false},
                             {&KIVOGROUPDB::pGRPGID, SZ_GROUPDB_GID_SUFFIX, true},
                             {&KIVOGROUPDB::pGRPDesc, SZ_GROUPDB_DESC_SUFFIX, false}};

// Returns the length without the terminator; callers store n + 1 bytes as the key. A result that
// does not fit in cb with its terminator is an error.
int UpperName(const char* szName, char* buf, int cb)
{
    const int n = szName ? KVLIBCUnicodeUTF8StrUpper(szName, buf, cb) : -1;
    if (n < 0 || n >= cb) {
        KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper failed, str=%s.", szName ? szName : "(null)");
        // A result that is too long comes without an error code, so one is set here; a code left
        // by a failed conversion is kept.
        if (n >= cb || KVLIBCErrGet() == 0)
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return n;
}

// Reads the third field: in "users:x:100:alice" the colons are at 5, 7 and 11, which gives "100".
// With fewer than two colons it returns false and *pbBad stays false; text that is no valid gid
// sets it.
bool StoredGid(const std::string& value, long long* pGid, bool* pbBad)
{
    *pbBad = false;
    const size_t c1 = value.find(':');
    const size_t c2 = c1 == std::string::npos ? c1 : value.find(':', c1 + 1);
    if (c2 == std::string::npos)
        return false;
    const size_t c3 = value.find(':', c2 + 1);
    const std::string text = value.substr(c2 + 1, c3 == std::string::npos ? c3 : c3 - c2 - 1);
    // strtoll reports an overflow through errno, so an older value must be cleared first.
    errno = 0;
    char* end = nullptr;
    *pGid = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || *pGid < -1 || *pGid > 0xFFFFFFFFLL) {
        *pbBad = true;
        return false;
    }
    return true;
}

bool ListedLocal(const char* szName, long long gid)
{
    // A gid of -1 or above 65535 is listed at once; from 0 to 65535 only the groups named below
    // are.
    if (gid == -1 || gid > 65535)
        return true;
    return std::strcmp(szName, SZ_GROUP_USERS) == 0 || strcasecmp(szName, SZ_GROUP_ADMINISTRATORS) == 0 ||
           gid == KIVO_GROUP_GID_LEGACY;
}

bool SourceTime(const char* szPath, time_t* pTime)
{
    // A device may have no descriptions yet; every build would fail otherwise.
    return kivo::accounts::SourceTime(szPath, std::strcmp(szPath, SZF_GROUP_DESC) == 0, pTime);
}

}  // namespace kivo::group
