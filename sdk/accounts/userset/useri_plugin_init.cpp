/*
 * Prepares the batch data that the plugin phases share, keeping pointers to the caller's arrays,
 * which must outlive it.
 */
#include <cstdlib>
#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"

extern "C" int USERIPluginInit(PUSERPLUGINDATA pData, char **ppszOldNames, PKIVOUSER *ppUsers, int n, int *pResults)
{
    if (!pData)
        return -1;
    // Zeroed first, so that an early failure leaves blInit at 0, on which USERIPluginAction
    // refuses to run.
    std::memset(pData, 0, sizeof *pData);
    if (!ppUsers || !ppszOldNames || !pResults || n <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Every record needs a name here because USERIPluginArgsSet reads u->szName without a check.
    for (int i = 0; i < n; ++i) {
        if (!ppUsers[i] || !ppUsers[i]->szName || !*ppUsers[i]->szName) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    }
    pData->nItems = n;
    pData->pResults = pResults;
    pData->ppszOldNames = ppszOldNames;
    pData->ppUsers = ppUsers;
    // Zeroed entries mean that no expire state is known yet.
    pData->ppszExpireState = static_cast<char **>(std::calloc(static_cast<size_t>(n), sizeof(char *)));
    if (!pData->ppszExpireState) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (KIVOPluginInit("user", "user_set", &pData->common) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to do plugin init" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        pData->common.blInit = 0;
        return -1;
    }
    return 0;
}
