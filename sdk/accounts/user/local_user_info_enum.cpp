/*
 * Builds a linked list of the local users in key order from the name records of a shared cache,
 * and hands it over only once the walk and the unlocking have both succeeded.
 */
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "kvlib_error.h"

namespace {

struct EnumCtx {
    PKIVOLOCALUSERINFO head = nullptr;
    // Points at the link to fill next, first head and then the last node's pNext, so an empty list
    // needs no special case.
    PKIVOLOCALUSERINFO *tail = &head;
};

}  // namespace

extern "C" int KIVOLocalUserInfoEnum(PKIVOLOCALUSERINFO *ppList)
{
    using namespace kivo::user;
    if (!ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *ppList = nullptr;
    LockedCache cache;
    if (!cache)
        return -1;
    EnumCtx c;
    const int n = WalkNames(
        cache.get(), KIVO_USER_LOCAL,
        [](void *pv, const NameRecord &rec, int uid, int gid) {
            auto *c = static_cast<EnumCtx *>(pv);
            auto *node = static_cast<PKIVOLOCALUSERINFO>(std::calloc(1, sizeof(KIVOLOCALUSERINFO)));
            char *name = node ? strdup(rec.name.c_str()) : nullptr;
            // Covers both allocations, since name stays null when calloc fails.
            if (!name) {
                std::free(node);
                KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
                return false;
            }
            node->uid = uid;
            node->gid = gid;
            node->szName = name;
            *c->tail = node;
            c->tail = &node->pNext;
            return true;
        },
        &c);
    // Turns negative for a failed walk or a failed unlock, and either way the nodes gathered so
    // far are freed.
    const int r = cache.Finish(n);
    if (r < 0) {
        KIVOLocalUserInfoFree(&c.head);
        return -1;
    }
    *ppList = c.head;
    return r;
}
