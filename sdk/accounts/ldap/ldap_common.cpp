/*
 * Walks the comma-separated parts of a DN and splits each into attribute and value for a callback
 * that can end the walk early.
 */
#include <cstring>

#include "internal.h"
#include "kivo_ldap.h"
#include "kvlib_error.h"

namespace kivo::ldap {

int VisitRDNs(const char *szDN, const std::function<bool(const char *, const char *)>& fn, int *pCount)
{
    SzList rdns(KVLIBCSzListAlloc(512));
    if (!rdns) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int n = KIVOLDAPRDNListExtract(szDN, rdns.addr());
    if (n < 0)
        return -1;
    // Set before the walk, so it is the total of the DN even when fn stops at the first part.
    if (pCount)
        *pCount = n;
    for (int i = 0; i < n; ++i) {
        const char *szRDN = KVLIBCSzListGet(rdns.get(), i);
        // Neither half can be longer than the whole part, so len + 1 bytes hold either one with
        // its NUL and nothing is cut.
        const size_t len = std::strlen(szRDN);
        std::string attr(len + 1, '\0'), val(len + 1, '\0');
        if (KIVOLDAPRDNPairExtract(szRDN, attr.data(), static_cast<int>(attr.size()), val.data(),
                                   static_cast<int>(val.size())) != 0)
            return -1;
        if (fn(attr.c_str(), val.c_str()))
            return 1;
    }
    return 0;
}

}  // namespace kivo::ldap
