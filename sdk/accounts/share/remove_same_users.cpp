#include <cstring>
#include <iterator>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/szhash_order.h"

using namespace kivo::share;

namespace {

constexpr int kHashBytes = 1024;

// A short list, as most are, is ordered without making the hash: its items
// cut in a copy, placed as the fresh hash would place them and written over
// the list in slot order. false when the list is too long for that.
bool OrderShortList(char *szList, size_t len)
{
    char copy[kHashBytes];
    const char *items[64];
    if (len >= sizeof copy)
        return false;
    std::memcpy(copy, szList, len + 1);
    size_t n = 0;
    for (char *p = copy, *end = copy + len; p < end;) {
        char *c = static_cast<char *>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        if (!c)
            c = end;
        *c = '\0';
        if (c > p) {
            if (n == std::size(items))
                return false;
            items[n++] = p;
        }
        p = c + 1;
    }
    int slots[KVLIBSZHASH_FIRST_BUCKETS];
    if (kivo::SzHashFirstSlots(items, n, 1, kHashBytes, slots) < 0)
        return false;
    char *w = szList;
    for (int i : slots) {
        if (i < 0)
            continue;
        if (w != szList)
            *w++ = ',';
        const size_t cb = std::strlen(items[i]);
        std::memcpy(w, items[i], cb);
        w += cb;
    }
    *w = '\0';
    return true;
}

// Puts back the commas that cutting the list into items replaced.
void Rejoin(char *szList, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        if (szList[i] == '\0')
            szList[i] = ',';
}

}  // namespace

extern "C" int RemoveSameUsers(char *szList)
{
    if (!szList) {
        KIVO_LOG(LOG_ERR, "szUserList is NULL!!\n");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const size_t len = std::strlen(szList);
    char *const end = szList + len;
    size_t count = 0;
    const char *only = nullptr;
    size_t onlyLen = 0;
    for (const char *p = szList; p < end;) {
        const char *c = static_cast<const char *>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        if (!c)
            c = end;
        if (c > p && count++ == 0) {
            only = p;
            onlyLen = static_cast<size_t>(c - p);
        }
        p = c + 1;
    }
    if (count == 0)
        return 0;
    if (count == 1) {
        // Nothing to collapse or to order: the item alone.
        std::memmove(szList, only, onlyLen);
        szList[onlyLen] = '\0';
        return 1;
    }
    if (OrderShortList(szList, len))
        return 1;
    SzHash seen(KVLIBCSzHashAlloc(kHashBytes));
    if (!seen) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The items are cut in place and handed to the hash as they stand: an
    // item equal byte for byte to an earlier one collapses into it.
    for (char *p = szList; p < end;) {
        char *c = static_cast<char *>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        if (!c)
            c = end;
        *c = '\0';
        if (c > p && KVLIBCSzHashSetValue(seen.addr(), p, "1") < 0) {
            Rejoin(szList, len);
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        p = c + 1;
    }
    // The keys in the hash's slot order, over the list: never longer than
    // the list they came from.
    PKVLIBSZHASH h = seen.get();
    char *w = szList;
    for (int i = 0; i < h->nBuckets; ++i) {
        const char *key = KVLIBSZHASH_KEY(h, i);
        if (!key)
            continue;
        if (w != szList)
            *w++ = ',';
        const size_t n = std::strlen(key);
        std::memcpy(w, key, n);
        w += n;
    }
    *w = '\0';
    return 1;
}
