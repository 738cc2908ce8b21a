/*
 * Walks the cache by cursor and pushes the name of each share the filter's match accepts with 0,
 * returning their count.
 */
#include <cerrno>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::share;

extern "C" int KIVOShareDBEnum(PKIVOSHAREDB pShareDb, PKVLIBSZLIST *ppList, PKIVOSHAREDBFILTER pFilter, int arg,
                               int typeMask)
{
    // begin and end come as a pair: both set or both null.
    if (!pShareDb || !ppList || !*ppList || !pFilter || !pFilter->match || !pFilter->begin != !pFilter->end) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // When begin fails, end is not called.
    if (pFilter->begin && pFilter->begin(pFilter, arg) != 0)
        return -1;
    int count = 0;
    bool failed = false;
    Share share;
    while (KIVOShareDBCursorGet(pShareDb, share.addr()) == 0) {
        if (pFilter->match(pFilter, share.get(), typeMask) != 0)
            continue;
        if (KVLIBCSzListPush(ppList, share.get()->szName) < 0) {
            KIVO_LOG(LOG_WARNING, "KVLIBCSzListPush error. errno=%d/%m", errno);
            // The walk goes on, but the result will be -1 although the list may hold names
            // already.
            failed = true;
            continue;
        }
        ++count;
    }
    // A read error part way must not pass for the end of the shares.
    if (KVLIBCErrGet() != ERR_DB_CURSOR_END)
        failed = true;
    if (pFilter->end)
        pFilter->end(pFilter);
    return failed ? -1 : count;
}
