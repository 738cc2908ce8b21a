#include "internal.h"
#include "kivo_cxx/raii.h"

extern "C" int KVLIBCryptSettingGet(const char *szKey, char *szOut, int cbOut)
{
    if (!szKey || !szOut || cbOut <= 0)
        return 0;
    szOut[0] = '\0';
    const int code = KVLIBCErrGet();
    const char *file = KVLIBCErrGetFile();
    const int line = KVLIBCErrGetLine();
    kivo::ScopeExit restore([&] { KVLIBCErrSet(code, file, line); });
    if (!kivo::core::crypt::SettingFileTrusted())
        return 0;
    return kivo::core::crypt::SettingRead(szKey, szOut, cbOut) ? 1 : 0;
}
