/*
 * Publishes a batch of user changes as plugin arguments: the item count, numbered values per user
 * and the overall result. The old name and expire state are optional and set only where present.
 */
#include <cstdio>

#include "kivo_user_set.h"
#include "kvlib_error.h"

extern "C" int USERIPluginArgsSet(PUSERPLUGINDATA pData)
{
    if (!pData || !pData->ppUsers || !pData->pResults || !pData->ppszOldNames) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    PLUGIN_COMMON_DATA *c = &pData->common;
    char name[32], value[32];
    // Builds the numbered name in the shared buffer: "UID_%d" with j 1 becomes UID_1. The longest,
    // ORIGIN_USER_NAME_ with ten digits, takes 28 bytes with its terminator and fits in 32.
    auto set = [&](const char *fmtName, int j, const char *szValue) {
        std::snprintf(name, sizeof name, fmtName, j);
        return KIVOPluginSetArg(c, name, szValue) == 0;
    };
    if (KIVOPluginSetArgInt(c, "NITEMS", pData->nItems) != 0)
        return -1;
    for (int i = 0; i < pData->nItems; ++i) {
        const int j = i + 1;
        const PKIVOUSER u = pData->ppUsers[i];
        bool ok = set("USER_NAME_%d", j, u->szName);
        std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(u->uid));
        // Once ok is false, the remaining calls for this user are skipped.
        ok = ok && set("UID_%d", j, value);
        if (ok && pData->ppszOldNames[i])
            ok = set("ORIGIN_USER_NAME_%d", j, pData->ppszOldNames[i]);
        std::snprintf(value, sizeof value, "0x%04X", static_cast<unsigned>(pData->pResults[i]));
        ok = ok && set("USER_OP_RESULT_%d", j, value);
        if (ok && pData->ppszExpireState && pData->ppszExpireState[i])
            ok = set("EXPIRE_STATE_%d", j, pData->ppszExpireState[i]);
        std::snprintf(value, sizeof value, "%ld", static_cast<long>(u->expire));
        ok = ok && set("USER_EXPIRE_%d", j, value);
        if (!ok)
            return -1;
    }
    return KIVOPluginSetArgInt(c, "RESULT", pData->result) == 0 ? 0 : -1;
}
