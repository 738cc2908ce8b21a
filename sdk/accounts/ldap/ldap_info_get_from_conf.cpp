/*
 * Finds the line of a configuration file that begins with a key and copies what follows the key
 * and its blanks.
 */
#include <cstring>

#include "internal.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOLDAPInfoGetFromConf(const char *szConfFile, const char *szKey, char *szVal, int cbVal)
{
    if (!KIVO_LDAP_CHECK(szConfFile) || !KIVO_LDAP_CHECK(szKey) || !KIVO_LDAP_CHECK(*szKey) ||
        !KIVO_LDAP_CHECK(szVal) || !KIVO_LDAP_CHECK(cbVal > 0))
        return -1;
    char szLine[1024];
    const int r = KVLIBCFileGetLine(szConfFile, szKey, szLine, sizeof szLine, KVLIBC_FILE_LINE_PREFIX);
    if (r < 0)
        return -1;
    if (r == 0)
        return 0;
    // The line begins with the key, so its length is skipped: "base  dc=a" leaves "dc=a".
    const char *p = szLine + std::strlen(szKey);
    p += std::strspn(p, " \t");
    // Zeroing first keeps a value cut at cbVal - 1 bytes terminated.
    std::memset(szVal, 0, cbVal);
    std::strncpy(szVal, p, cbVal - 1);
    return 1;
}
