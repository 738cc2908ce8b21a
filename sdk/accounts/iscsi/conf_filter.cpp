/*
 * Narrows a loaded configuration to what is mapped, and changes nothing unless the filter has
 * KIVO_ISCSI_FILTER_MAPPED. It goes by the pTarget and pLun links, so KIVOISCSIIMappingMake must
 * have run on the same lists. Targets and LUNs stay only when a surviving mapping points at them.
 */
#include <cstdlib>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

extern "C" int KIVOISCSIConfFilter(const KIVOISCSIFILTER *pFilter, PKIVOISCSICONF pConf)
{
    if (!pFilter || !pConf) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!(pFilter->flags & KIVO_ISCSI_FILTER_MAPPED))
        return 0;
    // Incomplete mappings go first, so a target or LUN that only they named
    // goes with them.
    for (KIVOISCSILIST *l = pConf->mappings.next, *next; l != &pConf->mappings; l = next) {
        // Taken before the free, since l lies inside the record.
        next = l->next;
        auto *m = Of<KIVOISCSIMAPPING>(l);
        if (m->pTarget && m->pLun)
            continue;
        ListUnlink(l);
        std::free(m);
        --pConf->nMapping;
    }
    // Compares addresses, not ids, so of two targets with one tid only the linked one stays.
    auto used = [&](const void *rec) {
        for (KIVOISCSILIST *l = pConf->mappings.next; l != &pConf->mappings; l = l->next) {
            auto *m = Of<KIVOISCSIMAPPING>(l);
            if (m->pLun == rec || m->pTarget == rec)
                return true;
        }
        return false;
    };
    // If no mappings were loaded, this loop and the next empty both lists.
    for (KIVOISCSILIST *l = pConf->luns.next, *next; l != &pConf->luns; l = next) {
        next = l->next;
        if (used(Of<KIVOISCSILUN>(l)))
            continue;
        ListUnlink(l);
        std::free(Of<KIVOISCSILUN>(l));
        --pConf->nLun;
    }
    for (KIVOISCSILIST *l = pConf->targets.next, *next; l != &pConf->targets; l = next) {
        next = l->next;
        if (used(Of<KIVOISCSITARGET>(l)))
            continue;
        ListUnlink(l);
        std::free(Of<KIVOISCSITARGET>(l));
        --pConf->nTarget;
    }
    return 0;
}
