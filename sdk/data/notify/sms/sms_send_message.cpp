/*
 * Sends an SMS by filling a provider's URL template and fetching it with wget, once for each phone
 * number. Send takes the given setting or loads the stored one, checks the sending interval, reads
 * the message for the tag and language, and replaces the marks in the URL. A second copy of the
 * URL gets the same values but a masked password, and only that copy is logged. Callers get no
 * result; failures are logged.
 */
#include <cstring>
#include <string>

#include "../internal.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_notify.h"
#include "kvlib_file.h"

namespace {

using namespace kivo::notify;

// Counts the terminating NUL, so a URL has at most 2047 characters.
constexpr size_t kUrlBuffer = 2048;
constexpr const char* kMasked = "********";

// A missing mark is a failure, so the template must hold each mark that is filled in. The size is
// checked before the change: a URL of 2000 with a mark of 8 takes a value of 55, which makes 2047,
// but not one of 56.
bool ReplaceFirst(std::string& url, std::string_view mark, const std::string& value)
{
    const size_t at = url.find(mark);
    if (at == std::string::npos || url.size() - mark.size() + value.size() >= kUrlBuffer)
        return false;
    url.replace(at, mark.size(), value);
    return true;
}

// The text's pieces escaped, the provider's blank separator left as it is.
std::string TextValue(std::string_view text, std::string_view sep)
{
    // An empty separator would be found at every position without moving on, and the loop below
    // would not end.
    if (sep.empty())
        return UrlValueEscape(text);
    std::string out;
    size_t pos = 0;
    // With the separator "+", "Disk+full" is escaped as "Disk" and "full", and the "+" between
    // them stays.
    for (size_t at; (at = text.find(sep, pos)) != std::string_view::npos; pos = at + sep.size())
        out += UrlValueEscape(text.substr(pos, at - pos)) + std::string(sep);
    return out + UrlValueEscape(text.substr(pos));
}

// The number with the "+" the prefix mode asks for, its first "+" as "%2B".
std::string PhoneValue(const char* szNumber, int index, int mode)
{
    bool plus = mode == SMS_PHONE_PLUS;
    if (mode == SMS_PHONE_BY_SETTING) {
        std::string prefix;
        const char* key = index == 1 ? "sms_phone1_prefix" : "sms_phone2_prefix";
        // The "+" is left out only when the key is present with an empty value; a missing key
        // still gives it.
        plus = !(ReadSetting(kInfo, key, prefix, 8) == 1 && prefix.empty());
    }
    // With the plus wanted, "4412345" becomes "+4412345" and then "%2B4412345", because a bare "+"
    // in a query can be read as a blank.
    std::string number = UrlValueEscape(std::string(plus ? "+" : "") + szNumber, "+");
    if (const size_t at = number.find('+'); at != std::string::npos)
        number.replace(at, 1, "%2B");
    return number;
}

// The GET, with the URL on wget's standard input so that the password is
// never in an argument list.
void Get(const std::string& url)
{
    // "-i -" makes wget read its URLs from standard input, one on each line, and "-O -" writes the
    // answer to standard output.
    const char* argv[] = {SZF_SMS_WGET, "-O", "-", "-i", "-", nullptr};
    const std::string line = url + "\n";
    kivo::ToolIo io;
    io.szStdin = line.c_str();
    kivo::RunTool(argv, io);
}

void Send(const char* szTag, PKVLIBSZHASH* ppVars, const KIVOSMSSETTING* pSetting,
          int intervalKind, int phonePrefixMode)
{
    // Starts zeroed because the guard below frees it on each return, even when filling it has
    // failed.
    KIVOSMSSETTING s = {};
    struct Free {
        KIVOSMSSETTING& s;
        ~Free() { KIVOSmsSettingFree(&s); }
    } free{s};
    if ((pSetting ? KIVOSmsSettingCopy(&s, pSetting) : KIVOSmsGet(&s)) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get SMS setting.");
        return;
    }
    // A passed check also stores the current time, so a failure further down still uses up the
    // interval. It is made once for both phones.
    if (KIVOSmsIntervalCheck(s.intervalOn, s.interval, intervalKind) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to check interval.");
        return;
    }
    char lang[8] = {};
    if (KVLIBCFileGetKeyValue(kInfo, "maillang", lang, sizeof lang, 0) <= 0) {
        KIVO_LOG(LOG_ERR, "Failed to get maillang, use enu instead.");
        // A missing language does not stop the message; English is used.
        std::strcpy(lang, "enu");
    }
    char text[1024] = {};
    const char* sep = s.szSeparator ? s.szSeparator : "";
    if (KIVOSmsReadByTagAndConvert(lang, szTag, sep, text, sizeof text, ppVars,
                                   s.szTemplateDir) != 0) {
        KIVO_LOG(LOG_ERR, "Failed to get SMS message content.");
        return;
    }
    std::string url = std::string(s.szUrlTemplate ? s.szUrlTemplate : "").substr(0, kUrlBuffer - 1);
    std::string masked = url;
    const std::string user = UrlValueEscape(s.szUser ? s.szUser : "");
    const std::string body = TextValue(text, sep);
    // The marks are replaced in the same way in both copies, except for the password. A failure in
    // either one stops the send before a request is made.
    if (!ReplaceFirst(url, "@@USER@@", user) ||
        !ReplaceFirst(url, "@@PASS@@", UrlValueEscape(s.szPass ? s.szPass : "")) ||
        !ReplaceFirst(url, "@@TEXT@@", body) || !ReplaceFirst(masked, "@@USER@@", user) ||
        !ReplaceFirst(masked, "@@PASS@@", kMasked) || !ReplaceFirst(masked, "@@TEXT@@", body)) {
        KIVO_LOG(LOG_ERR, "Failed to replace URL template.");
        return;
    }
    const bool second = s.szPhone2 && *s.szPhone2;
    // Copied while the phone mark is still there, since filling in the first number uses it up.
    std::string url2 = url, masked2 = masked;
    const std::string phone1 = PhoneValue(s.szPhone1 ? s.szPhone1 : "", 1, phonePrefixMode);
    // A missing first number is treated as empty text, and the request is still made.
    if (!ReplaceFirst(url, "@@PHONE@@", phone1) || !ReplaceFirst(masked, "@@PHONE@@", phone1)) {
        KIVO_LOG(LOG_ERR, "Failed to replace URL template.");
        return;
    }
    Get(url);
    KIVO_LOG(LOG_DEBUG, "1st phone cmd: %s -O - -i - <<< %s", SZF_SMS_WGET, masked.c_str());
    explicit_bzero(url.data(), url.size());
    if (!second)
        return;
    // The index selects the second phone's own prefix setting.
    const std::string phone2 = PhoneValue(s.szPhone2, 2, phonePrefixMode);
    if (!ReplaceFirst(url2, "@@PHONE@@", phone2) || !ReplaceFirst(masked2, "@@PHONE@@", phone2)) {
        KIVO_LOG(LOG_ERR, "Failed to replace URL template.");
        return;
    }
    Get(url2);
    KIVO_LOG(LOG_DEBUG, "2nd phone cmd: %s -O - -i - <<< %s", SZF_SMS_WGET, masked2.c_str());
    explicit_bzero(url2.data(), url2.size());
}

}  // namespace

// pSetting may be null, and the stored configuration is then used. A given setting is copied and
// not changed.
extern "C" void KIVOSmsSendMessage(const char *szTag, PKVLIBSZHASH *ppVars,
                                   const KIVOSMSSETTING *pSetting, int intervalKind,
                                   int phonePrefixMode)
{
    Send(szTag, ppVars, pSetting, intervalKind, phonePrefixMode);
}
