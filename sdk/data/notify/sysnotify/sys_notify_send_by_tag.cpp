/*
 * Sends one system event over several channels: a qelnotify call to the administrators, mail, SMS
 * and push. It first loads the mail and SMS settings, checks a custom template if one is given,
 * and fills the mail text, and a failure in any of these stops it before anything is sent. Mail,
 * SMS and push then each pass their own switch or setting and the filter file. The result after
 * that point is the one from Push, as mail and SMS outcomes are not looked at.
 */
#include <cstring>
#include <string>

#include "../internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_net.h"
#include "kivo_notify.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

namespace {

using namespace kivo::notify;

bool SwitchOn(const char* szKey)
{
    // A missing key counts as off, and so does a value other than exactly "yes", such as "YES".
    char value[16] = {};
    return KVLIBCFileGetKeyValue(kInfo, szKey, value, sizeof value, 0) > 0 &&
           std::strcmp(value, "yes") == 0;
}

// "mobile", ",msn" and ",skype" for each push channel that is on and allowed.
std::string TargetFilter(const char* szTag, const char* szFilterFile)
{
    // The key is the on/off switch, the channel is the word looked up in the filter file, and the
    // text is what goes into the target list.
    const struct {
        const char* key;
        const char* channel;
        const char* text;
    } push[] = {{"pushservice_mobile_enabled", "mobile", "mobile"},
                {"pushservice_msn_enabled", "msn", ",msn"},
                {"pushservice_skype_enabled", "skype", ",skype"}};
    std::string filter;
    // Both the switch and the filter must agree. With all three allowed the result is
    // "mobile,msn,skype"; with only msn it is ",msn", comma included.
    for (const auto& p : push)
        if (SwitchOn(p.key) && KIVOSysNotifyFilterCheckEx(szTag, p.channel, szFilterFile))
            filter += p.text;
    return filter.substr(0, 4095);
}

// The push channels that are on and allowed, told with the caller's values
// or, when there are none, the host name alone.
int Push(const char* szTag, const char* templateFile, const char* szFilterFile, PKVLIBSZHASH* ppVars,
         int synchronous)
{
    const std::string filter = TargetFilter(szTag, szFilterFile);
    // No push channel wanted is a success, not an error.
    if (filter.empty())
        return 0;
    if (ppVars && *ppVars) {
        KIVOPushserviceSendNotificationForToken("system", szTag, templateFile, filter.c_str(),
                                                ppVars, nullptr, synchronous);
        return 0;
    }
    char host[64] = {};
    if (KIVOLnxGetHostname(host) < 0) {
        KIVO_LOG(LOG_ERR, "KIVOLnxGetHostname failed.(%X)", KVLIBCErrGet());
        return -1;
    }
    // This hash belongs to the function and is freed on both ways out, unlike the caller's hash
    // above.
    PKVLIBSZHASH vars = KVLIBCSzHashAlloc(512);
    if (!vars || KVLIBCSzHashSetValue(&vars, "%HOSTNAME%", host) < 0) {
        KIVO_LOG(LOG_ERR, "KVLIBCSzHashAlloc failed.(%X)", KVLIBCErrGet());
        KVLIBCSzHashFree(vars);
        return -1;
    }
    KIVOPushserviceSendNotificationForToken("system", szTag, templateFile, filter.c_str(), &vars,
                                            nullptr, synchronous);
    KVLIBCSzHashFree(vars);
    return 0;
}

}  // namespace

extern "C" int KIVOSysNotifySendByTag(const char *szTag, const char *szTemplateDir,
                                      const char *szFilterFile, PKVLIBSZHASH *ppVars,
                                      int synchronous, int phonePrefixMode)
{
    if (!szTag || !szFilterFile) {
        KIVO_LOG(LOG_ERR, "Wrong parameters");
        return -1;
    }
    // Both settings start zeroed so that the cleanup can run on every return below, even when a
    // getter has failed or was not reached.
    KIVOMAILSETTING mail = {};
    KIVOSMSSETTING sms = {};
    kivo::ScopeExit free{[&] {
        KIVOMailSettingFree(&mail);
        KIVOSmsSettingFree(&sms);
    }};
    if (KIVOMailGet(&mail) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOMailGet failed");
        return -1;
    }
    if (KIVOSmsGet(&sms) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOSmsGet failed");
        return -1;
    }
    char lang[8] = {};
    // A missing language or "def" becomes "enu", because the value is used as a directory name
    // below and as the language of the mail text.
    if (KVLIBCFileGetKeyValue(kInfo, "language", lang, sizeof lang, 0) <= 0 ||
        std::strcmp(lang, "def") == 0)
        std::strcpy(lang, "enu");

    std::string custom;
    // The custom directory has no language level: it gives "<dir>/mails", while another directory
    // gives, for example, "<dir>/enu/mails".
    if (szTemplateDir) {
        custom = std::strcmp(szTemplateDir, SZD_NOTIFY_CUSTOM) == 0
                     ? std::string(szTemplateDir) + "/mails"
                     : std::string(szTemplateDir) + "/" + lang + "/mails";
        // This read only proves that the directory has content for the tag. The two buffers are
        // dropped, and the text used later is read again with its placeholders filled.
        std::string subject(4096, '\0'), body(4096, '\0');
        if (custom.size() >= 4096 ||
            KIVOSysNotifyGetNotificationContent(custom.c_str(), szTag, subject.data(), 4096,
                                                body.data(), 4096) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to get customized mail content.");
            return -1;
        }
        // The settings take the directory itself, without the "mails" part that custom carries.
        if (KIVOMailTemplateDirSet(&mail, szTemplateDir) != 0 ||
            KIVOSmsTemplateDirSet(&sms, szTemplateDir) != 0) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    std::string subject(4096, '\0'), body(4096, '\0');
    // When the caller's hash exists, this call adds the standard placeholders to it, so the sends
    // below see them too. When there is none, the callee works on a private hash and ppVars stays
    // empty, which leads Push to its host name branch.
    if (KIVOMailReadByTagAndConvert(lang, szTag, subject.data(), 4096, body.data(), 4096, ppVars,
                                    mail.szTemplateDir) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get mail content.");
        return -1;
    }
    // This message goes out without asking the filter file.
    KVLIBCExec(SZF_NOTIFY_QELNOTIFY, "@administrators", "qelnotify:system_event",
               subject.c_str(), nullptr);

    // Mail needs a server and a first recipient besides the filter's consent; if one is missing,
    // mail is skipped without an error.
    if (mail.szServer && *mail.szServer && mail.szMail1 && *mail.szMail1 &&
        KIVOSysNotifyFilterCheckEx(szTag, "mail", szFilterFile))
        KIVOMailSendMessage(szTag, ppVars, nullptr, &mail, synchronous);

    if (KIVOSmsIsEnabled() && KIVOSysNotifyFilterCheckEx(szTag, "sms", szFilterFile)) {
        // The synchronous flag picks the SMS function here, whereas mail and push take it as an
        // argument.
        if (synchronous)
            KIVOSmsSendMessage(szTag, ppVars, &sms, SMS_INTERVAL_MANAGEMENT, phonePrefixMode);
        else
            KIVOSmsSendMessageWithoutBlock(szTag, ppVars, &sms, SMS_INTERVAL_MANAGEMENT,
                                           phonePrefixMode);
    }

    return Push(szTag, szTemplateDir ? custom.c_str() : nullptr, szFilterFile, ppVars, synchronous);
}
