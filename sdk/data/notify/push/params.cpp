/*
 * Prepares what a push request carries and reads the pause out of its answer. AddParamToHash fills
 * the hash with the common form fields, HashParamToStringEventContent appends the event's
 * variables to a begun JSON text, and GetSendingInterval cuts a short value from the server's
 * reply. The functions share no state; the sender calls them in that order, with the request
 * between the last two.
 */
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "../internal.h"
#include "internal.h"
#include "kivo_notify.h"

namespace kivo::notify {

// A key that is present with an empty value counts as unreadable too.
bool BuildNumber(std::string& build)
{
    return ReadSetting(kVersion, "buildnumber", build, 16) > 0 && !build.empty();
}

}  // namespace kivo::notify

namespace {

using namespace kivo::notify;

bool Set(PKVLIBSZHASH* pp, const char* szKey, const std::string& value, const char* szFail)
{
    if (KVLIBCSzHashSetValue(pp, szKey, value.c_str()) < 0) {
        KIVO_LOG(LOG_ERR, "%s", szFail);
        return false;
    }
    return true;
}

// The member name of a placeholder: "%CLIENT_IP%" is "CLIENT_IP".
std::string MemberName(const std::string& key)
{
    // A name without a closing "%" keeps its end: "%HOST" gives "HOST". A key of one character or
    // none gives an empty name.
    std::string name = key.size() > 1 ? key.substr(1) : "";
    if (const size_t last = name.rfind('%'); last != std::string::npos)
        name.resize(last);
    return name;
}

bool AppendMember(std::string& content, const std::string& name, const char* szValue,
                  size_t cbMax)
{
    const std::string member = ",\"" + JsonEscape(name) + "\":\"" + JsonEscape(szValue) + "\"";
    // With cbMax at 4096, 4000 characters of content accept a member of 95, which makes 4095 plus
    // the NUL; a member of 96 is refused.
    if (content.size() + member.size() >= cbMax) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return false;
    }
    content += member;
    return true;
}

}  // namespace

// Fields are set one after another, and those set before a failure stay in the hash, so the caller
// should drop the hash on -1.
extern "C" int AddParamToHash(PKVLIBSZHASH *ppParams, const char *szCategory,
                              const char *szTargetFilter)
{
    if (!ppParams || !*ppParams || !szCategory || !szTargetFilter) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The "+" of the offset is encoded with the rest of the form body.
    char when[32] = {};
    const time_t now = ::time(nullptr);
    struct tm tm;
    // "%z" writes the offset from UTC as in "+0100". strftime returns 0 when the text does not
    // fit, and the array's content is then not to be used.
    if (!localtime_r(&now, &tm) || std::strftime(when, sizeof when, "%Y-%m-%d %X %z", &tm) == 0 ||
        !Set(ppParams, "local_time", when, "Cant set local_time"))
        return -1;
    if (!Set(ppParams, "target_filter", szTargetFilter, "Cant set target_filter") ||
        !Set(ppParams, "event_category", szCategory, "Cant set event_category"))
        return -1;
    // The token has room for 32 characters and the NUL. The serial comes from the same call but is
    // not put into this request.
    char serial[16] = {}, token[33] = {};
    if (KIVODktokenGetToken(serial, sizeof serial, token, sizeof token) != 0 ||
        !Set(ppParams, "dk_token", token, "Failed to set dk token.")) {
        KIVO_LOG(LOG_ERR, "Failed to set dk token.");
        return -1;
    }
    std::string build;
    if (!BuildNumber(build)) {
        KIVO_LOG(LOG_ERR, "Cant get build version");
        return -1;
    }
    return Set(ppParams, "dk_version", build, "Cant get build version") ? 0 : -1;
}

extern "C" int HashParamToStringEventContent(PKVLIBSZHASH *ppVars, PKVLIBSZHASH *ppExtra,
                                             char *szContent, int cbContent)
{
    if (!ppVars || !*ppVars || !szContent || cbContent <= 0)
        return -1;
    // The text is held to 4096 bytes with its NUL even when the caller's buffer is larger.
    const size_t cbMax = std::min(4096, cbContent);
    // New members go after the text already in the buffer, which must be an open object with at
    // least one member, because each addition starts with a comma.
    std::string content(szContent, strnlen(szContent, static_cast<size_t>(cbContent)));
    std::vector<std::string> keys;
    if (!HashKeys(*ppVars, keys)) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    for (const std::string& key : keys) {
        const char* value = KVLIBCSzHashGetValue(*ppVars, key.c_str());
        if (!value) {
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return -1;
        }
        if (!AppendMember(content, MemberName(key), value, cbMax))
            return -1;
    }
    // A null or empty second hash adds nothing, so no empty "extra_data" appears.
    if (ppExtra && *ppExtra && (*ppExtra)->nItems > 0) {
        if (!HashKeys(*ppExtra, keys)) {
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        std::string extra;
        for (const std::string& key : keys) {
            const char* value = KVLIBCSzHashGetValue(*ppExtra, key.c_str());
            if (!value) {
                KVLIBC_ERR_SET(ERR_NOT_FOUND);
                return -1;
            }
            // Only the first pair goes without a comma: a=1 and b=2 give "a":"1","b":"2". These
            // keys are used whole, without the trimming MemberName does.
            extra += (extra.empty() ? "\"" : ",\"") + JsonEscape(key) + "\":\"" +
                     JsonEscape(value) + "\"";
        }
        const std::string member = ",\"extra_data\":{" + extra + "}";
        // The nested object is measured as a whole, so it is added in full or the call fails.
        if (content.size() + member.size() >= cbMax) {
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        content += member;
    }
    CopyOut(content, szContent, cbContent);
    return 0;
}

// Takes what stands between the first colon and the next "}": {"interval":30} gives "30". Without
// a colon szOut is not written, so the caller must initialise it.
extern "C" void GetSendingInterval(const char *szResponse, char *szOut, int cbOut)
{
    // The length limit also bounds the read when the response has no NUL.
    const std::string response =
        szResponse ? std::string(szResponse, strnlen(szResponse, 4095)) : std::string();
    const size_t colon = response.find(':');
    if (response.empty() || colon == std::string::npos) {
        KIVO_LOG_FORM3(LOG_ERR, "%s(%s:%d): ", __func__, __FILE_NAME__, __LINE__,
                       "HTTP status parse error: %s\n", response.c_str());
        return;
    }
    const size_t close = response.find('}', colon + 1);
    const std::string value =
        response.substr(colon + 1, close == std::string::npos ? std::string::npos : close - colon - 1);
    // At most three characters and the NUL are handed out, which matches the size of 4 that
    // PushserviceIWaitSendingInterval reads the stored value with.
    if (szOut && cbOut > 0)
        CopyOut(value.substr(0, 3), szOut, std::min(cbOut, 4));
}
