/*
 * Splits "attr=value" into two optional buffers, cutting whatever does not fit.
 */
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"

namespace {

// Copies at most cbOut - 1 bytes and adds the NUL: "example" into 4 bytes gives "exa". A null
// buffer is skipped, so a caller may ask for one half only.
void CopyCut(const char *p, size_t len, char *szOut, int cbOut)
{
    if (!szOut || cbOut <= 0)
        return;
    if (len > static_cast<size_t>(cbOut - 1))
        len = static_cast<size_t>(cbOut - 1);
    std::memcpy(szOut, p, len);
    szOut[len] = '\0';
}

}  // namespace

extern "C" int KIVOLDAPRDNPairExtract(const char *szRDN, char *szAttr, int cbAttr, char *szVal, int cbVal)
{
    // A size is checked only for a buffer that is given.
    if (!KIVO_LDAP_CHECK(szRDN) || !KIVO_LDAP_CHECK(!szAttr || cbAttr > 0) || !KIVO_LDAP_CHECK(!szVal || cbVal > 0))
        return -1;
    // The first '=' is the separator, so "cn=a=b" gives "cn" and "a=b".
    const char *eq = std::strchr(szRDN, '=');
    if (!eq) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    CopyCut(szRDN, static_cast<size_t>(eq - szRDN), szAttr, cbAttr);
    CopyCut(eq + 1, std::strlen(eq + 1), szVal, cbVal);
    KIVO_LOG(LOG_DEBUG, "Extract Attr: [%.*s], Val: [%s] from [%s]", static_cast<int>(eq - szRDN), szRDN, eq + 1,
             szRDN);
    return 0;
}
