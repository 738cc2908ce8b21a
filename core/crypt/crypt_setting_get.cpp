/*
 * Reads one setting, returning 1 only if the file passes the ownership and permission check and
 * the key has a value.
 */
#include "internal.h"
#include "kivo_cxx/err_state.h"

extern "C" int KVLIBCryptSettingGet(const char *szKey, char *szOut, int cbOut)
{
    if (!szKey || !szOut || cbOut <= 0)
        return 0;
    szOut[0] = '\0';
    kivo::KeepErrState keep;
    if (!kivo::core::crypt::SettingFileTrusted())
        return 0;
    return kivo::core::crypt::SettingRead(szKey, szOut, cbOut) ? 1 : 0;
}
