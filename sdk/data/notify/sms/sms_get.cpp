#include <cstdlib>
#include <cstring>
#include <string>

#include "../internal.h"
#include "kivo_notify.h"

namespace {

char** Strings(KIVOSMSSETTING& s, int i)
{
    char** all[] = {&s.szProvider, &s.szUrlTemplate, &s.szSeparator, &s.szUser,
                    &s.szPass,     &s.szPhone1,      &s.szPhone2,    &s.szTemplateDir};
    return all[i];
}
constexpr int kStrings = 8;

bool Dup(char** field, const char* value)
{
    if (!value)
        return true;
    *field = strdup(value);
    return *field != nullptr;
}

}  // namespace

extern "C" int KIVOSmsGet(PKIVOSMSSETTING pOut)
{
    if (!pOut) {
        KIVO_LOG(LOG_ERR, "Bad parameter.");
        return -1;
    }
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
    const std::string phone1 = (std::string(conf->szPhone1Code) + conf->szPhone1Num).substr(0, 63);
    const std::string phone2 = (std::string(conf->szPhone2Code) + conf->szPhone2Num).substr(0, 63);
    const bool ok = Dup(&pOut->szProvider, prov->szName) &&
                    Dup(&pOut->szUrlTemplate, prov->szTemplate) &&
                    Dup(&pOut->szSeparator, prov->szSepchar) && Dup(&pOut->szUser, conf->szUser) &&
                    Dup(&pOut->szPass, conf->szPass) && Dup(&pOut->szPhone1, phone1.c_str()) &&
                    Dup(&pOut->szPhone2, phone2.c_str());
    pOut->port = prov->port;
    pOut->needSsl = prov->needSsl;
    pOut->interval = conf->interval;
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

extern "C" int KIVOSmsSettingCopy(PKIVOSMSSETTING pDst, const KIVOSMSSETTING *pSrc)
{
    if (!pDst || !pSrc)
        return -1;
    KIVOSMSSETTING src = *pSrc;
    *pDst = src;
    for (int i = 0; i < kStrings; ++i)
        *Strings(*pDst, i) = nullptr;
    for (int i = 0; i < kStrings; ++i)
        if (!Dup(Strings(*pDst, i), *Strings(src, i))) {
            KIVOSmsSettingFree(pDst);
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
    return 0;
}

extern "C" void KIVOSmsSettingFree(PKIVOSMSSETTING pSetting)
{
    if (!pSetting)
        return;
    if (pSetting->szPass)
        explicit_bzero(pSetting->szPass, std::strlen(pSetting->szPass));
    for (int i = 0; i < kStrings; ++i) {
        std::free(*Strings(*pSetting, i));
        *Strings(*pSetting, i) = nullptr;
    }
}

extern "C" int KIVOSmsTemplateDirSet(PKIVOSMSSETTING pSetting, const char *szDir)
{
    return pSetting ? kivo::notify::ReplaceCopy(&pSetting->szTemplateDir, szDir) : -1;
}

extern "C" int KIVOSmsIsEnabled(void)
{
    PKIVOSMSCONF conf = KIVOSmsConfGet();
    if (!conf) {
        KIVO_LOG(LOG_ERR, "Fail to get sms configuration!! kivoerr=[0x%04X]", KVLIBCErrGet());
        return 0;
    }
    const int on = conf->enable;
    KIVOSmsConfFree(conf);
    return on;
}
