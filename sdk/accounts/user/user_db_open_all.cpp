/*
 * Opens the files of kOpenOrder into one new handle. It returns 0 when all were there, 1 when one
 * was missing or newly created, and -1 on failure.
 */
#include <cstdlib>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

int USERIDBOpenAll(PKIVOUSERDB *ppDb, const char *szBase)
{
    using namespace kivo::user;
    if (!ppDb || !szBase) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // *ppDb must be null or an open handle on entry, since it is closed before anything new is
    // opened.
    KIVOUserDBClose(*ppDb);
    *ppDb = nullptr;
    // Zeroed memory matters: USERIDBOpenOne refuses a slot that is not null.
    auto *pDb = static_cast<PKIVOUSERDB>(std::calloc(1, sizeof(KIVOUSERDB)));
    if (!pDb) {
        KIVO_LOG(LOG_ERR, "errno=%d/%m, malloc failed", errno);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int ret = 0;
    for (const SlotFile &f : kOpenOrder) {
        const int r = USERIDBOpenOne(pDb, f.slot, szBase, f.suffix, f.dup ? 1 : 0);
        if (r < 0) {
            KIVOUserDBClose(pDb);
            return -1;
        }
        if (r == 1) {
            // A newly created file also gives 1 but has a handle, so the loop goes on to open the
            // others.
            ret = 1;
            // A missing live file: the caller rebuilds the whole set.
            if (SlotOf(pDb, f.slot) == nullptr)
                break;
        }
    }
    *ppDb = pDb;
    return ret;
}
