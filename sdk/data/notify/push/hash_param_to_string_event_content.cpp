/*
 * Extends a JSON object, already begun in the caller's buffer, with string members taken from
 * hashes. The entries of the first hash become direct members, and those of the second, if it has
 * some, go into a nested "extra_data" object. The text grows in a std::string and is copied back
 * only at the end, so a failure leaves the caller's buffer as it was. The closing brace is left to
 * the caller.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../internal.h"
#include "kivo_notify.h"

namespace {

using namespace kivo::notify;

// The member name of a placeholder: "%CLIENT_IP%" is "CLIENT_IP".
std::string MemberName(const std::string& key)
{
    // The first character goes whatever it is, and the cut is at the last "%": "%A%B%" gives
    // "A%B", and a lone "%" gives an empty name.
    std::string name = key.size() > 1 ? key.substr(1) : "";
    if (const size_t last = name.rfind('%'); last != std::string::npos)
        name.resize(last);
    return name;
}

bool AppendMember(std::string& content, const std::string& name, const char* szValue,
                  size_t cbMax)
{
    const std::string member = ",\"" + JsonEscape(name) + "\":\"" + JsonEscape(szValue) + "\"";
    // The ">=" keeps one byte for the terminating NUL.
    if (content.size() + member.size() >= cbMax) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return false;
    }
    content += member;
    return true;
}

}  // namespace

extern "C" int HashParamToStringEventContent(PKVLIBSZHASH *ppVars, PKVLIBSZHASH *ppExtra,
                                             char *szContent, int cbContent)
{
    if (!ppVars || !*ppVars || !szContent || cbContent <= 0)
        return -1;
    const size_t cbMax = std::min(4096, cbContent);
    // strnlen stops at the end of the buffer if the text has no NUL.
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
        // Each member starts with a comma, so the buffer must already hold the opening brace and a
        // first member.
        if (!AppendMember(content, MemberName(key), value, cbMax))
            return -1;
    }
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
            extra += (extra.empty() ? "\"" : ",\"") + JsonEscape(key) + "\":\"" +
                     JsonEscape(value) + "\"";
        }
        const std::string member = ",\"extra_data\":{" + extra + "}";
        if (content.size() + member.size() >= cbMax) {
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        content += member;
    }
    CopyOut(content, szContent, cbContent);
    return 0;
}
