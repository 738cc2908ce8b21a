// Readers of the domain tools' output and files: the nmblookup group line,
// the stored credential line, the SID in wbinfo's answer, the workgroup file
// line, the kdc_ip and pdc_ip files, the realm line of adsinfo, the account
// names of a directory query and the controller's time. The first byte picks the reader. A
// reader answers within its buffer or refuses, and a refusal writes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/driver/setup.h"
#include "sdk/accounts/domain/internal.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Some line of text is "Realm:", blanks and then exactly this realm.
bool IsRealmLineOf(std::string_view text, std::string_view realm)
{
    for (size_t at = 0; at <= text.size();) {
        const size_t nl = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        line = line.substr(0, line.find('\0'));  // where a C reader's text ends
        if (line.substr(0, 6) != "Realm:")
            continue;
        line.remove_prefix(6);
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
        if (line == realm)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view line = text.substr(0, text.find('\n'));
    std::string a, b, c;
    switch (data[0] % 9) {
    case 0:
        if (kivo::domain::NmbGroupName(line, a)) {
            Check(!a.empty() && a != "INet~Services" && a.find_first_of(" \t\r\n") == std::string::npos);
            Check(line.find("#1c$ - #GROUP$") != std::string_view::npos ||
                  line.find("<1c> - <GROUP>") != std::string_view::npos);
            Check(line.substr(1, a.size()) == a);
        }
        break;
    case 1:
        kivo::domain::SplitAuthLine(line, a, b, c);
        Check(a.find('\\') == std::string::npos && b.find('%') == std::string::npos);
        Check(a.size() + b.size() + c.size() <= line.size());
        break;
    case 2:
        if (kivo::domain::SidFromWbinfo(text, a))
            Check(a.find('\n') == std::string::npos && text.find("SID") != std::string_view::npos);
        break;
    case 3:
        if (kivo::domain::WorkgroupLineValue(line, a))
            Check(a.find_first_of("\r\n") == std::string::npos && line.find(' ') != std::string_view::npos);
        break;
    case 4: {
        fuzz::Write(SZF_KDC_IP, text);
        char out[64];
        std::memset(out, 'x', sizeof out);
        const int r = KIVOWinIGetKDCIP(out, sizeof out);
        Check(r == 1 || r == -1);
        Check(strnlen(out, sizeof out) < sizeof out);
        Check(std::strpbrk(out, "\r\n") == nullptr);
        break;
    }
    case 5: {
        fuzz::Write(SZF_PDC_IP, text);
        char out[16];
        std::memset(out, 'x', sizeof out);
        const int r = KIVOWinIGetPDCIP(out);
        if (r == 1)
            Check(strnlen(out, sizeof out) < sizeof out && std::strpbrk(out, ":\r\n") == nullptr);
        else
            Check(r == -1 && std::memchr(out, '\0', sizeof out) == nullptr);
        break;
    }
    case 7: {
        kivo::domain::AccountNamesFromSearch(text, "sAMAccountName", a);
        for (std::string_view rest = a; !rest.empty();) {
            const size_t eol = rest.find('\n');
            Check(eol != std::string_view::npos && eol > 0 && rest[eol - 1] != '$');
            Check(text.find(rest.substr(0, eol)) != std::string_view::npos);
            rest.remove_prefix(eol + 1);
        }
        break;
    }
    case 8: {
        long skew = 0;
        kivo::domain::ControllerClockSkew(text, 0, skew);
        break;
    }
    default: {
        fuzz::Write(SZF_ADSINFO, text);
        char out[32];
        std::memset(out, 'x', sizeof out);
        const int r = kivo::domain::AdsInfoRealm(out, sizeof out);
        if (r > 0) {
            // What krb5.conf and smb.conf will hold: a name as a given realm is.
            Check(static_cast<size_t>(r) == std::strlen(out) + 1 && kivo::domain::IsSafeName(out));
            Check(IsRealmLineOf(text, out));
        } else {
            Check(r == 0 || r == -1);
            Check(std::count(out, out + sizeof out, 'x') == sizeof out);
        }
        break;
    }
    }
    return 0;
}
