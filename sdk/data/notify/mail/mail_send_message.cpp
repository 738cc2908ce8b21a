#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "../internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"
#include "smtp_request_free.h"
#include "kvlib_file.h"

namespace {

using namespace kivo::notify;

std::string SenderName()
{
    std::string product;
    if (ReadSetting(kDefaults, "mailfrom", product, 512) <= 0)
        product = SZ_MAIL_PRODUCT;
    return (ShortHostName() + " - " + product).substr(0, 127);
}

void Send(const char* szTag, PKVLIBSZHASH* ppVars, const char* szToOverride,
          const KIVOMAILSETTING* pSetting)
{
    KIVOSMTP req = {};
    KIVOMAILSETTING own = {};
    void* lib = nullptr;
    PFN_SMTP_FREE pfnFree = nullptr;
    kivo::ScopeExit end{[&] {
        KIVOMailSettingFree(&own);
        if (pfnFree)
            pfnFree(&req);
        else
            FreeSmtpRequest(req);
        if (lib)
            dlclose(lib);
    }};
    if (!pSetting) {
        if (KIVOMailGet(&own) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to get mail setting.");
            return;
        }
        pSetting = &own;
    }
    char lang[8] = {};
    if (KVLIBCFileGetKeyValue(kInfo, "maillang", lang, sizeof lang, 0) <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to get maillang, use enu instead. kivoerr=[0x%04X]",
                 KVLIBCErrGet());
        std::strcpy(lang, "enu");
    }
    char subject[512] = {};
    kivo::CPtr<char> body(static_cast<char*>(std::calloc(1, 4096)));
    if (!body ||
        KIVOMailReadByTagAndConvert(lang, szTag, subject, sizeof subject, body.get(), 4096, ppVars,
                                    pSetting->szTemplateDir) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get mail content.");
        return;
    }
    if (!pSetting->szServer || !*pSetting->szServer || !pSetting->szMail1 || !*pSetting->szMail1)
        return;
    std::string title = subject;
    if (pSetting->szSubjectPrefix && *pSetting->szSubjectPrefix) {
        if (std::strlen(pSetting->szSubjectPrefix) + title.size() <= 511)
            title = pSetting->szSubjectPrefix + title;
        else
            KIVO_LOG(LOG_NOTICE, "subject with prefix is too long (>511 char).");
    }
    if (KIVOMailFillSmtpStruct(&req, pSetting, SenderName().c_str(), szToOverride) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to fill SMTP struct.");
        return;
    }
    if (!req.pTo || !req.pTo->szAddress) {
        KIVO_LOG(LOG_ERR, "There is no to email.");
        return;
    }
    if (!req.pFrom || !req.pFrom->szAddress) {
        KIVO_LOG(LOG_ERR, "There is no from email.");
        return;
    }
    if (!(lib = dlopen(SZF_SMTP_LIBRARY, RTLD_NOW | RTLD_GLOBAL))) {
        KIVO_LOG(LOG_ERR, "dlopen failed. (%s)\n", dlerror());
        return;
    }
    void* sym[3] = {};
    const char* names[3] = {"KIVOSMTPSendEmail", "KIVOSMTPFreeKIVOSMTP", "SzBase64Encode"};
    for (int i = 0; i < 3; ++i) {
        dlerror();
        sym[i] = dlsym(lib, names[i]);
        if (const char* err = dlerror()) {
            KIVO_LOG(LOG_ERR, "dlsym failed. (%s)", err);
            return;
        }
        if (i == 1)
            pfnFree = reinterpret_cast<PFN_SMTP_FREE>(sym[1]);
    }
    const auto pfnSend = reinterpret_cast<PFN_SMTP_SEND>(sym[0]);
    const auto pfnBase64 = reinterpret_cast<PFN_SMTP_BASE64>(sym[2]);
    kivo::CPtr<char> encoded(pfnBase64(title.c_str(), static_cast<int>(title.size())));
    if (!encoded) {
        KIVO_LOG(LOG_ERR, "Failed to do base64 encode on subject.");
        return;
    }
    // The whole subject is encoded, however long: a fixed buffer would cut
    // the encoded word in the middle.
    const std::string word = std::string("=?UTF-8?B?") + encoded.get() + "?=";
    req.szSubject = strdup(word.c_str());
    req.szBody = strdup(body.get());
    req.szExtraHeaders = strdup(SZ_MAIL_EXTRA_HEADERS);
    if (!req.szSubject || !req.szBody || !req.szExtraHeaders) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return;
    }
    pfnSend(&req, KIVOMailSmtpErrorCallBack);
}

}  // namespace

extern "C" void KIVOMailSendMessage(const char *szTag, PKVLIBSZHASH *ppVars,
                                    const char *szToOverride, const KIVOMAILSETTING *pSetting,
                                    int synchronous)
{
    if (!szTag || !*szTag)
        return;
    RunMaybeInBackground(synchronous != 0, KIVO_LOG_SITE,
                         [&] { Send(szTag, ppVars, szToOverride, pSetting); });
}

extern "C" void KIVOMailSendMessageWithoutBlock(const char *szTag, PKVLIBSZHASH *ppVars,
                                                const char *szToOverride,
                                                const KIVOMAILSETTING *pSetting)
{
    KIVOMailSendMessage(szTag, ppVars, szToOverride, pSetting, 0);
}
