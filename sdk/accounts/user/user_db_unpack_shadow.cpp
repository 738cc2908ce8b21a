/*
 * Turns a nine-field shadow line into a record whose two strings sit right behind the struct in
 * the same block. UnpackFields splits the line and hands the list to the lambda, which sizes the
 * caller's block for name and hash. The seven numbers are then read leniently, so text that is no
 * number does not fail the call.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace {

// The value of the leading decimal digits; an empty field reads as `empty`.
int LeadingNumber(const char *sz, int empty)
{
    if (!*sz)
        return empty;
    long long v = 0;
    // Stops once v passes INT_MAX, so a long run of digits cannot overflow: 99999999999 stops at
    // 9999999999 and gives 2147483647. Parsing ends at the first non-digit, so "12x" gives 12.
    for (; std::isdigit(static_cast<unsigned char>(*sz)) && v <= 0x7FFFFFFF; ++sz)
        v = v * 10 + (*sz - '0');
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
}

}  // namespace

extern "C" int KIVOUserDBUnpackShadow(const char *szValue, PKIVOSHADOWREC *ppRec, size_t *pcb)
{
    if (!szValue || !ppRec || !pcb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct Out {
        PKIVOSHADOWREC *ppRec;
        size_t *pcb;
    } out{ppRec, pcb};
    return kivo::user::UnpackFields(szValue, 9, [](void *ctx, PKVLIBSZLIST pList) {
        const Out &o = *static_cast<Out *>(ctx);
        const char *szName = KVLIBCSzListGet(pList, 0);
        const char *szHash = KVLIBCSzListGet(pList, 1);
        const size_t cbName = std::strlen(szName) + 1, cbHash = std::strlen(szHash) + 1;
        if (KVLIBCCheckAndRealloc(reinterpret_cast<void **>(o.ppRec), o.pcb, sizeof(KIVOSHADOWREC) + cbName + cbHash) != 0)
            return -1;
        PKIVOSHADOWREC p = *o.ppRec;
        char *cur = reinterpret_cast<char *>(p + 1);
        std::memcpy(cur, szName, cbName);
        p->szName = cur;
        std::memcpy(cur + cbName, szHash, cbHash);
        p->szPasswd = cur + cbName;
        // An empty field is stored as -1, which keeps it apart from a real 0; the flag below falls
        // back to 0 instead.
        int *nums[] = {&p->lastchg, &p->min, &p->max, &p->warn, &p->inactive, &p->expire};
        for (int i = 0; i < 6; ++i)
            *nums[i] = LeadingNumber(KVLIBCSzListGet(pList, i + 2), -1);
        p->flag = LeadingNumber(KVLIBCSzListGet(pList, 8), 0);
        return 0;
    }, &out);
}
