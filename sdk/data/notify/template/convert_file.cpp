/*
 * Fills the placeholders of a mail or SMS text file in place. Each converter first adds the
 * standard values to the caller's hash, then lists the hash's keys, then replaces every key in the
 * file's text and writes the file back. The order matters, since keys listed earlier would lack
 * the standard ones. The additions stay in the caller's hash afterwards.
 */
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

#include "../internal.h"
#include "internal.h"
#include "kivo_net.h"
#include "kivo_notify.h"
#include "kivo_time.h"
#include "kivo_cxx/file_rewrite.h"

namespace kivo::notify {
namespace {

// Upper bound for the address list and the URL list; the external URL is held to the same limit.
constexpr size_t kListBuffer = 256;
constexpr int kMaxInterfaces = 8;

void AppendBounded(std::string& list, const std::string& entry)
{
    // An entry that does not fit is left out whole, never cut in the middle. The strict comparison
    // keeps a list at 255 characters or fewer.
    if (list.size() + entry.size() < kListBuffer)
        list += entry;
}

void DropLastComma(std::string& list)
{
    if (list.size() >= 2 && list.compare(list.size() - 2, 2, ", ") == 0)
        list.resize(list.size() - 2);
}

// Stores one value and turns a failure into ERR_OUT_OF_MEMORY, so callers only need to pass false
// on.
bool Set(PKVLIBSZHASH* ppVars, const char* szKey, const std::string& value)
{
    if (KVLIBCSzHashSetValue(ppVars, szKey, value.c_str()) < 0) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

// The standard placeholders; the SMS text always names port 5000 and has no
// external address.
bool AddStandardVars(PKVLIBSZHASH* ppVars, bool mail)
{
    std::string company;
    // Only a failed read brings in the built-in company name.
    if (ReadSetting(kDefaults, "mailfrom", company, 256) < 0)
        company = SZ_NOTIFY_COMPANY;
    if (!Set(ppVars, "%COMPANY_NAME%", company) || !Set(ppVars, "%HOSTNAME%", ShortHostName()))
        return false;
    std::string port = "5000";
    if (mail) {
        std::string configured;
        if (ReadSetting(kInfo, "admin_port", configured, 16) > 0)
            port = configured;
    }
    KIVONETIFINFO ifs[kMaxInterfaces] = {};
    const int n = KVLIBNetGetInterfaceInfo(ifs, kMaxInterfaces, KIVO_NET_LIST_LOGICAL);
    if (n < 0)
        return false;
    std::string addrs, urls;
    for (int i = 0; i < n; ++i) {
        uint32_t addr = 0, mask = 0;
        // Interfaces without a usable IPv4 address are passed over; having none at all leaves both
        // lists empty and is no error.
        if (KIVONetGetIfAddrAndMask(ifs[i].szName, &addr, &mask) != 1 || addr == 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &addr, text, sizeof text);
        AppendBounded(addrs, std::string(text) + ", ");
        AppendBounded(urls, "http://" + std::string(text) + ":" + port + "/, ");
    }
    // Entries end in ", ", so two of them give "a, b, " and this leaves "a, b". It must come
    // before the external URL is added, because that entry brings its own leading ", ".
    DropLastComma(addrs);
    DropLastComma(urls);
    // The result is ignored on purpose of the flow: without an external address the mail still
    // goes on with the local URLs.
    if (mail)
        MailIAppendExternalUrl(urls, kListBuffer);
    int date[6];
    if (KIVODateGet(date) != 0)
        return false;
    char day[32], clock[32];
    // Month and day are padded to two digits, so 2024, 3, 7 gives "2024/03/07".
    std::snprintf(day, sizeof day, "%d/%02d/%02d", date[0], date[1], date[2]);
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", date[3], date[4], date[5]);
    return Set(ppVars, "%IP_ADDR%", addrs) && Set(ppVars, "%HTTP_URL%", urls) &&
           Set(ppVars, "%DATE%", day) && Set(ppVars, "%TIME%", clock);
}

// Every occurrence, left to right; a replacement is not searched again.
void ReplaceIn(std::string& text, std::string_view find, std::string_view with)
{
    if (find.empty())
        return;
    std::string out;
    size_t from = 0;
    // The search resumes after the match in the source text while the output grows separately.
    // Replacing "aa" by "a" in "aaa" gives "aa": one match at 0, then the remaining "a".
    for (size_t at; (at = text.find(find, from)) != std::string::npos; from = at + find.size())
        out.append(text, from, at - from).append(with);
    text = out.append(text, from, std::string::npos);
}

// The placeholders are filled in memory: values may hold line breaks, which
// the line-wise file editors refuse.
bool ReplaceAll(const char* szFile, PKVLIBSZHASH pVars, const std::vector<std::string>& keys,
                const char* szSep)
{
    std::string text;
    if (ReadWholeFile(szFile, text).result != WholeFile::kOk) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return false;
    }
    // Keys are applied one after another to the whole text, so a value that contains a later key
    // has that part replaced as well.
    for (const std::string& key : keys) {
        const char* value = KVLIBCSzHashGetValue(pVars, key.c_str());
        if (!value) {
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return false;
        }
        ReplaceIn(text, key, value);
    }
    // Only the SMS path passes a separator. This runs after the placeholders so that blanks and
    // line breaks inside values are covered too: "Disk full\n" with "+" becomes "Disk+full".
    if (szSep) {
        ReplaceIn(text, " ", szSep);
        ReplaceIn(text, "\n", "");
    }
    return ReplaceFileContents(szFile, text, 0600) == 0;
}

}  // namespace

int MailIConvertFile(const char* szFile, PKVLIBSZHASH* ppVars)
{
    if (!szFile || !ppVars || !*ppVars) {
        NOTIFY_LOG_P(LOG_ERR, "Bad parameter.");
        return -1;
    }
    std::vector<std::string> keys;
    if (!AddStandardVars(ppVars, true))
        return -1;
    if (!HashKeys(*ppVars, keys)) {
        NOTIFY_LOG_P(LOG_ERR, "Failed to malloc for list.");
        return -1;
    }
    return ReplaceAll(szFile, *ppVars, keys, nullptr) ? 0 : -1;
}

// A null separator is refused here because ReplaceAll takes null to mean mail text, which keeps
// its blanks and line breaks.
int SmsIConvertFile(const char* szFile, PKVLIBSZHASH* ppVars, const char* szSep)
{
    if (!szFile || !ppVars || !*ppVars || !szSep) {
        KIVO_LOG(LOG_ERR, "Bad parameter.");
        return -1;
    }
    std::vector<std::string> keys;
    if (!AddStandardVars(ppVars, false))
        return -1;
    if (!HashKeys(*ppVars, keys)) {
        KIVO_LOG(LOG_ERR, "Failed to malloc for list.");
        return -1;
    }
    return ReplaceAll(szFile, *ppVars, keys, szSep) ? 0 : -1;
}

}  // namespace kivo::notify
