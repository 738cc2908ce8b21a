/* Notifications: message templates and their placeholders, mail through the
 * SMTP library, SMS through a web gateway, push through the push service, and
 * the router that sends a system event on the enabled, allowed channels.
 * Unless asked to wait, each channel runs in a detached background process. */
#ifndef KIVO_NOTIFY_H
#define KIVO_NOTIFY_H

#include "kvlib_szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- templates ---------------------------------------------------------- */

#define SZD_NOTIFY_TEXTS        "/usr/kivo/kivoman/webman/texts/"
#define SZD_NOTIFY_CUSTOM       "/usr/kivo/etc/notification/"
#define SZF_NOTIFY_CUSTOM_MAILS "/usr/kivo/etc/notification/mails"
#define SZF_NOTIFY_FILTER       "/usr/kivo/etc/notification/notification_filter.setting"
#define SZF_NOTIFY_DDNSINFO     "/usr/kivo/sbin/kivoddnsinfo"
#define SZF_NOTIFY_UTILS        "/usr/kivo/bin/notification_utils"
#define SZF_NOTIFY_QELNOTIFY    "/usr/kivo/bin/kivoqelnotify"
#define SZ_NOTIFY_COMPANY       "Disk Deck"  /* company name without the defaults file */

/* Subject and body of the tag's mail, the placeholders filled. Variables
 * given: the standard placeholders are added to that hash (it may move).
 * templateDir NULL: the device's texts in the language. 0 / -1. */
int KIVOMailReadByTagAndConvert(const char *szLang, const char *szTag, char *szSubject,
                                int cbSubject, char *szBody, int cbBody,
                                PKVLIBSZHASH *ppVars, const char *szTemplateDir);
int KIVOMailReadByTagAndConvertDefault(const char *szLang, const char *szTag, char *szSubject,
                                       int cbSubject, char *szBody, int cbBody,
                                       PKVLIBSZHASH *ppVars);
/* The tag's SMS text, always from the "enu" texts, every blank replaced by
 * szSep and no line ends. 0 / -1. */
int KIVOSmsReadByTagAndConvert(const char *szLang, const char *szTag, const char *szSep,
                               char *szText, int cbText, PKVLIBSZHASH *ppVars,
                               const char *szTemplateDir);
/* The customised subject (the last subject line) and the lines after the
 * first subject line. 0 when the tag's section exists, else -1. */
int KIVOSysNotifyGetNotificationContent(const char *szMailsFile, const char *szTag,
                                        char *szSubject, int cbSubject, char *szBody,
                                        int cbBody);
/* Trailing blanks, tabs and line ends removed in place. 0; -1 (KIVOMailTrimTail)
 * or 0 (TrimTail) for NULL. */
int KIVOMailTrimTail(char *szText);
int TrimTail(char *szText);

/* ---- mail --------------------------------------------------------------- */

#define SZF_SMTP_LIBRARY "/lib/libkivosmtp.so"
#define SZ_MAIL_PRODUCT  "DiskDeck"  /* sender name without "mailfrom" */
#define SZ_MAIL_EXTRA_HEADERS \
    "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n"
#define KIVO_EVENT_MAIL_FAILED 0x11100800u

typedef struct _tag_KIVOMAILSETTING {
    char *szServer;
    int port;
    int auth;
    char *szUser;
    char *szPass;
    int ssl;
    char *szMail1;  /* also the sender */
    char *szMail2;
    char *szSubjectPrefix;
    char *szTemplateDir;  /* NULL unless set */
} KIVOMAILSETTING, *PKIVOMAILSETTING;

/* One address of the SMTP request. */
typedef struct _tag_KIVOSMTPADDR {
    char *szName;     /* display name or NULL */
    char *szAddress;
    struct _tag_KIVOSMTPADDR *pNext;
} KIVOSMTPADDR, *PKIVOSMTPADDR;

/* The request the SMTP library takes, laid out as it expects (72 bytes on
 * the board). Every pointer is a heap block the library's free releases. */
typedef struct _tag_KIVOSMTP {
    char *szServer;
    int port;
    int auth;
    char *szUser;
    char *szPass;
    int ssl;
    PKIVOSMTPADDR pTo;
    PKIVOSMTPADDR pFrom;
    void *reserved1;
    void *reserved2;
    char *szSubject;       /* "=?UTF-8?B?...?=" */
    char *szBody;
    char *szExtraHeaders;
    char reserved3[20];
} KIVOSMTP, *PKIVOSMTP;

#ifdef __cplusplus
static_assert(sizeof(void *) != 4 || sizeof(KIVOSMTP) == 72, "the SMTP library's request layout");
static_assert(sizeof(void *) != 4 || sizeof(KIVOSMTPADDR) == 12, "the SMTP library's address node");
#endif

/* The SMTP library's entry points. */
typedef void (*PFN_SMTP_ERROR)(const char *szMessage);
typedef int (*PFN_SMTP_SEND)(PKIVOSMTP pRequest, PFN_SMTP_ERROR pfnError);
typedef void (*PFN_SMTP_FREE)(PKIVOSMTP pRequest);
typedef char *(*PFN_SMTP_BASE64)(const char *pData, int length);

/* 0 / -1; absent keys give empty strings. */
int KIVOMailGet(PKIVOMAILSETTING pOut);
void KIVOMailSettingFree(PKIVOMAILSETTING pSetting);
int KIVOMailTemplateDirSet(PKIVOMAILSETTING pSetting, const char *szDir);
/* Server, port, auth (user and password only with it), ssl, the sender and
 * the recipients (the override alone, else mail2 then mail1). 0 / -1. */
int KIVOMailFillSmtpStruct(PKIVOSMTP pRequest, const KIVOMAILSETTING *pSetting,
                           const char *szFromName, const char *szToOverride);
/* Sends the tag's mail; failures are logged, nothing is returned. */
void KIVOMailSendMessage(const char *szTag, PKVLIBSZHASH *ppVars, const char *szToOverride,
                         const KIVOMAILSETTING *pSetting, int synchronous);
void KIVOMailSendMessageWithoutBlock(const char *szTag, PKVLIBSZHASH *ppVars,
                                     const char *szToOverride, const KIVOMAILSETTING *pSetting);
/* The library's error callback: event-log entry and syslog line. */
void KIVOMailSmtpErrorCallBack(const char *szMessage);

/* ---- SMS ---------------------------------------------------------------- */

#define SZF_SMS_CONF           "/usr/kivo/etc/kivosms.conf"
#define SZ_SMS_SECTION         "kivosms"
#define SZF_SMS_WGET           "/usr/kivo/bin/wget"
#define SZF_SMS_LAST_SURVEIL   "/tmp/LastSmsTime.Surveillance"
#define SZF_SMS_LAST_MANAGE    "/tmp/LastSmsTime.Management"
#define SMS_INTERVAL_SURVEILLANCE 0
#define SMS_INTERVAL_MANAGEMENT   1
#define SMS_PHONE_AS_IS        0
#define SMS_PHONE_PLUS         1
#define SMS_PHONE_BY_SETTING   2

typedef struct _tag_KIVOSMSCONF {
    int enable;
    int interval;
    char *szServer;
    char *szUser;
    char *szPass;
    char *szPhone1Code;
    char *szPhone1Num;
    char *szPhone2Code;
    char *szPhone2Num;
} KIVOSMSCONF, *PKIVOSMSCONF;

typedef struct _tag_KIVOSMSPROVIDER {
    int port;
    int needSsl;
    char *szName;
    char *szSepchar;
    char *szUrl;
    char *szTemplate;
} KIVOSMSPROVIDER, *PKIVOSMSPROVIDER;

typedef struct _tag_KIVOSMSSETTING {
    char *szProvider;
    char *szUrlTemplate;
    char *szSeparator;
    char *szUser;
    char *szPass;
    char *szPhone1;
    char *szPhone2;
    int port;
    int needSsl;
    int interval;    /* minutes */
    int intervalOn;
    char *szTemplateDir;
} KIVOSMSSETTING, *PKIVOSMSSETTING;

PKIVOSMSCONF KIVOSmsConfGet(void);
void KIVOSmsConfFree(PKIVOSMSCONF pConf);
PKIVOSMSPROVIDER KIVOSmsProviderGet(const char *szName);
void KIVOSmsProviderFree(PKIVOSMSPROVIDER pProvider);
int KIVOSmsGet(PKIVOSMSSETTING pOut);
int KIVOSmsSettingCopy(PKIVOSMSSETTING pDst, const KIVOSMSSETTING *pSrc);
void KIVOSmsSettingFree(PKIVOSMSSETTING pSetting);
int KIVOSmsTemplateDirSet(PKIVOSMSSETTING pSetting, const char *szDir);
int KIVOSmsIsEnabled(void);
/* 0: send now (the time is recorded); -1: too soon, or an error. */
int KIVOSmsIntervalCheck(int intervalOn, int intervalMinutes, int kind);
void KIVOSmsSendMessage(const char *szTag, PKVLIBSZHASH *ppVars, const KIVOSMSSETTING *pSetting,
                        int intervalKind, int phonePrefixMode);
void KIVOSmsSendMessageIntl(const char *szTag, PKVLIBSZHASH *ppVars,
                            const KIVOSMSSETTING *pSetting, int intervalKind);
void KIVOSmsSendMessageWithoutBlock(const char *szTag, PKVLIBSZHASH *ppVars,
                                    const KIVOSMSSETTING *pSetting, int intervalKind,
                                    int phonePrefixMode);
void KIVOSmsSendMessageWithoutBlockIntl(const char *szTag, PKVLIBSZHASH *ppVars,
                                        const KIVOSMSSETTING *pSetting, int intervalKind);

/* ---- push --------------------------------------------------------------- */

#define SZF_PUSH_CURL       "/usr/kivo/bin/curl"
#define SZF_PUSH_OPENSSL    "/usr/kivo/bin/openssl"
#define SZK_PUSH_SERVER_1   "pushservice_server_1"
#define SZK_PUSH_SERVER_2   "pushservice_server_2"

void KIVOPushserviceSendNotificationForToken(const char *szCategory, const char *szTag,
                                             const char *szTemplateFile,
                                             const char *szTargetFilter, PKVLIBSZHASH *ppVars,
                                             PKVLIBSZHASH *ppExtra, int synchronous);
void KIVOPushserviceSendNotificationEx(const char *szCategory, const char *szTargetFilter,
                                       const char *szTag, PKVLIBSZHASH *ppVars,
                                       PKVLIBSZHASH *ppExtra, int synchronous);
void KIVOPushserviceSendNotification(const char *szCategory, const char *szTargetFilter,
                                     const char *szTag, PKVLIBSZHASH *ppVars,
                                     PKVLIBSZHASH *ppExtra);
int KIVOPushserviceUpdateDkInfo(char *szResponse, int cbResponse);
int KIVOPushserviceUpdateMsnAccount(const char *szAccount, const char *szCategory,
                                    char *szResponse, int cbResponse);
int KIVOPushserviceUpdateSkypeAccount(const char *szAccount, const char *szCategory,
                                      char *szResponse, int cbResponse);
/* POSTs the form to the primary endpoint, then once to the backup: 0 when
 * one answered 200, else -1. */
int KIVOSendKnsRequest(const char *szScript, PKVLIBSZHASH pParams, char *szResponse,
                       int cbResponse);
int AddParamToHash(PKVLIBSZHASH *ppParams, const char *szCategory, const char *szTargetFilter);
int HashParamToStringEventContent(PKVLIBSZHASH *ppVars, PKVLIBSZHASH *ppExtra, char *szContent,
                                  int cbContent);
void GetSendingInterval(const char *szResponse, char *szOut, int cbOut);
/* The HTTP status of the last request's headers, or -1. */
int get_curl_status(void);
int KIVODktokenGetToken(char *szSerial, int cbSerial, char *szToken, int cbToken);
int KIVODktokenGenerateToken(const char *szSerial, char *szToken, int cbToken);
int GetMd5String(const char *szText, char *szOut, int cbOut);

/* ---- system notifications ----------------------------------------------- */

int KIVOSysNotifySendNotifiction(const char *szTag, PKVLIBSZHASH *ppVars);
int KIVOSysNotifySendNotifictionEx(const char *szTag, PKVLIBSZHASH *ppVars, int synchronous);
int KIVOSysNotifySendWithFilter(const char *szTag, const char *szTemplateDir,
                                const char *szFilterFile, PKVLIBSZHASH *ppVars, int synchronous);
/* The router. 0 / -1: -1 before anything was sent. */
int KIVOSysNotifySendByTag(const char *szTag, const char *szTemplateDir, const char *szFilterFile,
                           PKVLIBSZHASH *ppVars, int synchronous, int phonePrefixMode);
int KIVOSysNotifyFilterCheck(const char *szTag, const char *szChannel);
int KIVOSysNotifyFilterCheckEx(const char *szTag, const char *szChannel, const char *szFilterFile);

#ifdef __cplusplus
}
#endif
#endif
