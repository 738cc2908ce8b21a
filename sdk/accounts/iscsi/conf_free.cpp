/*
 * Frees a configuration's records list by list and sets the counts to zero, so a second call does
 * nothing. The struct itself stays with the caller.
 */
#include <cstdlib>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::iscsi;

namespace {

template <typename T>
void FreeAll(KIVOISCSILIST *head, int *pCount)
{
    // With a zero count the head is not read, so a zeroed struct whose lists were never
    // initialised passes.
    if (*pCount == 0)
        return;
    while (head->next != head) {
        KIVOISCSILIST *l = head->next;
        ListUnlink(l);
        std::free(Of<T>(l));
    }
    *pCount = 0;
}

}  // namespace

extern "C" void KIVOISCSIConfFree(PKIVOISCSICONF pConf)
{
    if (!pConf) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return;
    }
    FreeAll<KIVOISCSIMAPPING>(&pConf->mappings, &pConf->nMapping);
    FreeAll<KIVOISCSITARGET>(&pConf->targets, &pConf->nTarget);
    FreeAll<KIVOISCSILUN>(&pConf->luns, &pConf->nLun);
}
