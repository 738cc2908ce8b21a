/*
 * Builds the mail for an event tag and sends it through a mail library loaded at run time.
 * KIVOMailSendMessage runs Send in place or in a background child. Send gathers the settings, the
 * converted template and the filled request before it opens the library, then encodes the subject
 * and hands the request over. One scope guard frees everything on each way out. Nothing is
 * returned to the caller, so failures show only in the logs.
 */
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
    // Covers both an absent key and an unreadable file; a key present with an empty value is kept
    // as it is.
    if (ReadSetting(kDefaults, "mailfrom", product, 512) <= 0)
        product = SZ_MAIL_PRODUCT;
    // Gives "nas - Product" for the host "nas", cut to 127 bytes.
    return (ShortHostName() + " - " + product).substr(0, 127);
}

// The subject and body of the tag's mail in the mail language (English
// when none is set); false (logged) when there is none.
bool ReadContent(const char* szTag, PKVLIBSZHASH* ppVars, const KIVOMAILSETTING* pSetting, char* subject,
                 size_t cbSubject, char* body)
{
    char lang[8] = {};
    if (KVLIBCFileGetKeyValue(kInfo, "maillang", lang, sizeof lang, 0) <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to get maillang, use enu instead. kivoerr=[0x%04X]",
                 KVLIBCErrGet());
        std::strcpy(lang, "enu");
    }
    // The null test stands in for Send's own check of its allocation. The 4096 passed here must
    // match the size Send allocates.
    if (!body ||
        KIVOMailReadByTagAndConvert(lang, szTag, subject, static_cast<int>(cbSubject), body, 4096, ppVars,
                                    pSetting->szTemplateDir) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get mail content.");
        return false;
    }
    return true;
}

// These pointers are valid only while the library is open. A null free tells Send's guard to use
// FreeSmtpRequest.
struct SmtpCalls {
    PFN_SMTP_SEND send = nullptr;
    PFN_SMTP_FREE free = nullptr;
    PFN_SMTP_BASE64 base64 = nullptr;
};

// The mail library's calls, each taken as soon as it is found so that a
// request it filled is freed its way; false (logged) when one is missing.
bool LoadSmtp(void* lib, SmtpCalls* pCalls)
{
    const char* names[3] = {"KIVOSMTPSendEmail", "KIVOSMTPFreeKIVOSMTP", "SzBase64Encode"};
    void* sym[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Clears any earlier error, because the check below decides by dlerror() and would
        // otherwise report a stale one.
        dlerror();
        sym[i] = dlsym(lib, names[i]);
        if (const char* err = dlerror()) {
            KIVO_LOG(LOG_ERR, "dlsym failed. (%s)", err);
            return false;
        }
        if (i == 1)
            pCalls->free = reinterpret_cast<PFN_SMTP_FREE>(sym[1]);
    }
    pCalls->send = reinterpret_cast<PFN_SMTP_SEND>(sym[0]);
    pCalls->base64 = reinterpret_cast<PFN_SMTP_BASE64>(sym[2]);
    return true;
}

void Send(const char* szTag, PKVLIBSZHASH* ppVars, const char* szToOverride,
          const KIVOMAILSETTING* pSetting)
{
    KIVOSMTP req = {};
    KIVOMAILSETTING own = {};
    void* lib = nullptr;
    SmtpCalls calls;
    // Captures by reference, so it sees whatever was loaded or filled by the time Send ends. The
    // request is freed before dlclose because calls.free is code inside that library. The zeroed
    // own and req make it valid on the earliest return too.
    kivo::ScopeExit end{[&] {
        KIVOMailSettingFree(&own);
        if (calls.free)
            calls.free(&req);
        else
            FreeSmtpRequest(req);
        if (lib)
            dlclose(lib);
    }};
    // The caller's settings are only borrowed; own is filled, and later freed, just when none were
    // given.
    if (!pSetting) {
        if (KIVOMailGet(&own) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to get mail setting.");
            return;
        }
        pSetting = &own;
    }
    char subject[512] = {};
    kivo::CPtr<char> body(static_cast<char*>(std::calloc(1, 4096)));
    if (!ReadContent(szTag, ppVars, pSetting, subject, sizeof subject, body.get()))
        return;
    // Ends without a log line when no server or first address is set. An override recipient does
    // not lift the need for szMail1.
    if (!pSetting->szServer || !*pSetting->szServer || !pSetting->szMail1 || !*pSetting->szMail1)
        return;
    std::string title = subject;
    if (pSetting->szSubjectPrefix && *pSetting->szSubjectPrefix) {
        // A 12-byte prefix with a 499-byte subject makes 511 and is joined. One byte more and the
        // mail goes out without the prefix.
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
    // RTLD_NOW makes unresolved functions fail here, where it is logged, and not in the middle of
    // a send.
    if (!(lib = dlopen(SZF_SMTP_LIBRARY, RTLD_NOW | RTLD_GLOBAL))) {
        KIVO_LOG(LOG_ERR, "dlopen failed. (%s)\n", dlerror());
        return;
    }
    if (!LoadSmtp(lib, &calls))
        return;
    kivo::CPtr<char> encoded(calls.base64(title.c_str(), static_cast<int>(title.size())));
    if (!encoded) {
        KIVO_LOG(LOG_ERR, "Failed to do base64 encode on subject.");
        return;
    }
    // The whole subject is encoded, however long: a fixed buffer would cut
    // the encoded word in the middle.
    const std::string word = std::string("=?UTF-8?B?") + encoded.get() + "?=";
    // Heap copies, because the request owns its strings and the guard frees them with it.
    req.szSubject = strdup(word.c_str());
    req.szBody = strdup(body.get());
    req.szExtraHeaders = strdup(SZ_MAIL_EXTRA_HEADERS);
    if (!req.szSubject || !req.szBody || !req.szExtraHeaders) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return;
    }
    // The result is not looked at; error texts go to the callback.
    calls.send(&req, KIVOMailSmtpErrorCallBack);
}

}  // namespace

extern "C" void KIVOMailSendMessage(const char *szTag, PKVLIBSZHASH *ppVars,
                                    const char *szToOverride, const KIVOMAILSETTING *pSetting,
                                    int synchronous)
{
    // Checked before any fork, so an empty tag costs no process.
    if (!szTag || !*szTag)
        return;
    // Capturing by reference works in the background too: the child has its own copy of this stack
    // frame and exits before leaving it. Changes it makes to the variables do not reach the
    // caller.
    RunMaybeInBackground(synchronous != 0, KIVO_LOG_SITE,
                         [&] { Send(szTag, ppVars, szToOverride, pSetting); });
}
