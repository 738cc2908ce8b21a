/*
 * Merges the user's SMS configuration and the matching provider's data into one setting. The
 * configuration is read first because its server value names the provider section. The strings are
 * copied, so both sources are released before returning, and the caller frees the setting's
 * contents.
 */
#include <cstring>
#include <string>

#include "../internal.h"
#include "kivo_notify.h"

using kivo::notify::DupIfSet;

extern "C" int KIVOSmsGet(PKIVOSMSSETTING pOut)
{
    if (!pOut) {
        KIVO_LOG(LOG_ERR, "Bad parameter.");
        return -1;
    }
    // Zeroed first so that KIVOSmsSettingFree can run on a setting filled only in part.
    std::memset(pOut, 0, sizeof *pOut);
    PKIVOSMSCONF conf = KIVOSmsConfGet();
    if (!conf) {
        KIVO_LOG(LOG_ERR, "KIVOSmsConfGet() failed!! kivoerr=[0x%04X]", KVLIBCErrGet());
        return -1;
    }
    PKIVOSMSPROVIDER prov = KIVOSmsProviderGet(conf->szServer);
    if (!prov) {
        KIVO_LOG(LOG_ERR, "KIVOSmsProviderGet() failed!! kivoerr=[0x%04X]", KVLIBCErrGet());
        KIVOSmsConfFree(conf);
        return -1;
    }
    // Country code and number are joined, so "44" and "12345" give "4412345", cut at 63
    // characters.
    const std::string phone1 = (std::string(conf->szPhone1Code) + conf->szPhone1Num).substr(0, 63);
    const std::string phone2 = (std::string(conf->szPhone2Code) + conf->szPhone2Num).substr(0, 63);
    // The chain stops at the first failed copy, and the pointers after it stay null.
    const bool ok = DupIfSet(&pOut->szProvider, prov->szName) &&
                    DupIfSet(&pOut->szUrlTemplate, prov->szTemplate) &&
                    DupIfSet(&pOut->szSeparator, prov->szSepchar) && DupIfSet(&pOut->szUser, conf->szUser) &&
                    DupIfSet(&pOut->szPass, conf->szPass) && DupIfSet(&pOut->szPhone1, phone1.c_str()) &&
                    DupIfSet(&pOut->szPhone2, phone2.c_str());
    pOut->port = prov->port;
    pOut->needSsl = prov->needSsl;
    pOut->interval = conf->interval;
    // An interval of 0 or less turns the limit off.
    pOut->intervalOn = conf->interval > 0;
    KIVOSmsProviderFree(prov);
    KIVOSmsConfFree(conf);
    if (!ok) {
        KIVOSmsSettingFree(pOut);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}
