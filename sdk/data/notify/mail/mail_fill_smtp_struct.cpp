/*
 * Fills an SMTP request from the mail settings: server, login, sender and recipient list. The
 * strings are heap copies, so the request can outlive the settings and is freed on its own. The
 * request must come in zeroed, because fields without a value are not written. On -1 the parts
 * already filled stay in it for the caller to free.
 */
#include <cstdlib>
#include <cstring>

#include "../internal.h"
#include "kivo_notify.h"

namespace {

bool Empty(const char* sz)
{
    return !sz || !*sz;
}

}  // namespace

extern "C" int KIVOMailFillSmtpStruct(PKIVOSMTP pRequest, const KIVOMAILSETTING *pSetting,
                                      const char *szFromName, const char *szToOverride)
{
    if (!pRequest || !pSetting || !szFromName) {
        NOTIFY_LOG_P(LOG_ERR, "Bad parameter.");
        return -1;
    }
    if (Empty(pSetting->szServer)) {
        NOTIFY_LOG_P(LOG_ERR, "SMTP server can't be empty.");
        return -1;
    }
    pRequest->szServer = strdup(pSetting->szServer);
    pRequest->port = pSetting->port;
    pRequest->auth = pSetting->auth;
    // Without authentication the user and password are left out, even if the settings hold them.
    if (pSetting->auth) {
        if (pSetting->szUser)
            pRequest->szUser = strdup(pSetting->szUser);
        if (pSetting->szPass)
            pRequest->szPass = strdup(pSetting->szPass);
    }
    pRequest->ssl = pSetting->ssl;

    pRequest->pFrom = static_cast<PKIVOSMTPADDR>(std::calloc(1, sizeof(KIVOSMTPADDR)));
    if (!pRequest->pFrom) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to malloc pFrom.");
        return -1;
    }
    pRequest->pFrom->szName = strdup(szFromName);
    // The override address is only the fallback for the sender. With neither address szAddress
    // stays null, which Send refuses.
    if (!Empty(pSetting->szMail1))
        pRequest->pFrom->szAddress = strdup(pSetting->szMail1);
    else if (!Empty(szToOverride))
        pRequest->pFrom->szAddress = strdup(szToOverride);

    pRequest->pTo = static_cast<PKIVOSMTPADDR>(std::calloc(1, sizeof(KIVOSMTPADDR)));
    if (!pRequest->pTo) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to malloc pTo.");
        return -1;
    }
    // An override replaces both configured recipients, so the function ends here.
    if (!Empty(szToOverride)) {
        pRequest->pTo->szAddress = strdup(szToOverride);
        return 0;
    }
    if (!Empty(pSetting->szMail1))
        pRequest->pTo->szAddress = strdup(pSetting->szMail1);
    if (!Empty(pSetting->szMail2)) {
        auto* second = static_cast<PKIVOSMTPADDR>(std::calloc(1, sizeof(KIVOSMTPADDR)));
        if (!second) {
            NOTIFY_LOG_P(LOG_ERR, "Failed to calloc().");
            return -1;
        }
        second->szAddress = strdup(pSetting->szMail2);
        // The second address goes to the head, so the list runs szMail2, then szMail1.
        second->pNext = pRequest->pTo;
        pRequest->pTo = second;
    }
    return 0;
}
