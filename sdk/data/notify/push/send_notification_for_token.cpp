/*
 * Sends one push event and keeps the pause the server asks for between events. The entry point
 * checks its arguments and runs Send, in the background unless told otherwise. Send brings the
 * registrations up to date, builds the form fields and the JSON event content, waits out the pause
 * and posts. The time and the new interval then go to the info file, where the wait of the next
 * send finds them. Callers get no result.
 */
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "../internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"

namespace kivo::notify {

// Polls the clock once a second until the interval has passed. With a last time of 1000 and an
// interval of 30 it returns at 1030; at 990 the difference is negative and it returns at once.
void PushserviceIWaitSendingInterval()
{
    std::string text;
    // A missing interval counts as 0, so the first send does not wait.
    const long interval =
        ReadSetting(kInfo, "pushservice_sending_interval", text, 4) > 0 ? std::atol(text.c_str()) : 0;
    const long last = ReadSetting(kInfo, "pushservice_last_sending_time", text, 32) > 0
                          ? std::atol(text.c_str())
                          : 0;
    // A last time ahead of the clock (set back since) holds nothing.
    for (;;) {
        const long elapsed = static_cast<long>(::time(nullptr)) - last;
        if (elapsed < 0 || elapsed >= interval)
            return;
        ::sleep(1);
    }
}

namespace {

void Send(const char* szCategory, const char* szTag, const char* szTemplateFile,
          const char* szTargetFilter, PKVLIBSZHASH* ppVars, PKVLIBSZHASH* ppExtra)
{
    // An event goes out only after the registrations it depends on are up to date.
    if (PushserviceIUpdateDkInfoIfNeeded() < 0)
        return;
    // The filter is searched as plain text, so one that names both services updates both accounts,
    // msn first.
    if (std::strstr(szTargetFilter, "msn") && PushserviceIUpdateMsnAccountIfNeeded(szCategory) < 0)
        return;
    if (std::strstr(szTargetFilter, "skype") &&
        PushserviceIUpdateSkypeAccountIfNeeded(szCategory) < 0)
        return;
    PKVLIBSZHASH params = KVLIBCSzHashAlloc(512);
    if (!params) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return;
    }
    // params is captured by reference, so the guard frees the pointer's current value even if a
    // call given &params has changed it.
    ScopeExit free{[&] { KVLIBCSzHashFree(params); }};
    if (AddParamToHash(&params, szCategory, szTargetFilter) != 0) {
        KIVO_LOG(LOG_ERR, "AddParamToHash Failed.");
        return;
    }
    std::string content;
    if (szTemplateFile) {
        std::string subject(4096, '\0'), body(4096, '\0');
        if (KIVOSysNotifyGetNotificationContent(szTemplateFile, szTag, subject.data(), 4096,
                                                body.data(), 4096) != 0) {
            KIVO_LOG(LOG_ERR, "Cant get customized text");
            return;
        }
        // c_str() ends the subject at its first NUL; the string itself is 4096 characters long
        // with its padding. The body is fetched but not sent.
        content = "{\"raw_data\":\"" + JsonEscape(subject.c_str()) + "\"";
    } else {
        std::string lang;
        if (ReadSetting(kInfo, "maillang", lang, 16) <= 0) {
            KIVO_LOG(LOG_ERR, "Cant get language");
            return;
        }
        // Like the branch above, this leaves the object open after a first member, which the
        // comma-led additions need.
        content = "{\"key\":\"" + JsonEscape(szTag) + "\",\"lan\":\"" + JsonEscape(lang) + "\"";
    }
    std::string buf(4096, '\0');
    CopyOut(content, buf.data(), 4096);
    if (HashParamToStringEventContent(ppVars, ppExtra, buf.data(), 4096) != 0) {
        KIVO_LOG(LOG_ERR, "HashParamToStringEventContent Failed");
        return;
    }
    // The helper can return up to 4095 characters and the brace adds one, so the length is checked
    // again: 4094 before the brace still pass, 4095 do not.
    content = std::string(buf.c_str()) + "}";
    if (content.size() > 4095 || KVLIBCSzHashSetValue(&params, "event_content", content.c_str()) < 0) {
        KIVO_LOG(LOG_ERR, "Cant set event_content");
        return;
    }
    // The wait comes after everything that can fail while building, so a bad event does not hold
    // the caller up.
    PushserviceIWaitSendingInterval();
    char response[kPushResponse] = {};
    if (KIVOSendKnsRequest("event.php", params, response, sizeof response) != 0) {
        KIVO_LOG(LOG_ERR, "KIVOSendKnsRequest failed.");
        return;
    }
    // Starts empty because GetSendingInterval leaves it alone when the answer has no colon. An
    // empty interval is then stored, and the next wait takes it as 0.
    char interval[4] = {};
    GetSendingInterval(response, interval, sizeof interval);
    // The time is taken after the answer, so the pause runs from the end of a successful request;
    // a failed one leaves the old values.
    const std::string now = std::to_string(static_cast<long>(::time(nullptr)));
    if (WriteInfoKey("pushservice_last_sending_time", now.c_str()) < 0 ||
        WriteInfoKey("pushservice_sending_interval", interval) < 0)
        KIVO_LOG(LOG_ERR, "KVLIBCFileSetKeyValue failed.");
}

}  // namespace
}  // namespace kivo::notify

extern "C" void KIVOPushserviceSendNotificationForToken(const char *szCategory, const char *szTag,
                                                        const char *szTemplateFile,
                                                        const char *szTargetFilter,
                                                        PKVLIBSZHASH *ppVars,
                                                        PKVLIBSZHASH *ppExtra, int synchronous)
{
    using namespace kivo::notify;
    // szTemplateFile and ppExtra may be null: without a template the text is named by tag and
    // language, and without extras that part is left out.
    if (!szCategory || !szTag || !szTargetFilter || !ppVars || !*ppVars) {
        KIVO_LOG(LOG_ERR, "KIVOPushserviceSendNotificationForToken failed: wrong parameter");
        return;
    }
    // An empty filter names no target, so the call ends without a log entry.
    if (!*szTargetFilter)
        return;
    RunMaybeInBackground(synchronous != 0, KIVO_LOG_SITE, [&] {
        Send(szCategory, szTag, szTemplateFile, szTargetFilter, ppVars, ppExtra);
    });
}
