// The DN parser and the nsswitch line editor on any text. A domain name is
// lower case, made of the DN's "dc" values and dots, within its buffer; an
// edit adds or removes exactly the source asked for and nothing else.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "sdk/accounts/ldap/internal.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string Words(std::string_view line)
{
    std::string out = "|";
    size_t pos = line.find(':');
    pos = pos == std::string_view::npos ? 0 : pos + 1;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        if (end > pos)
            out.append(line.substr(pos, end - pos)).push_back('|');
        pos = end;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    char name[64];
    std::memset(name, 'x', sizeof name);
    if (KIVOLDAPDNDomainName(text.c_str(), name, sizeof name) == 0) {
        const size_t len = strnlen(name, sizeof name);
        Check(len < sizeof name);
        for (size_t i = 0; i < len; ++i)
            Check(!std::isupper(static_cast<unsigned char>(name[i])) && name[i] != ',');
    } else {
        const int err = KVLIBCErrGet();
        Check(err == ERR_BAD_FORMAT || err == 0xBF00 || err == ERR_BAD_PARAMETERS || err == ERR_OUT_OF_MEMORY);
    }

    const std::string line = text.substr(0, text.find('\n'));
    std::string out;
    if (kivo::ldap::NssLineEdit(line, "winbind", false, out) == 1) {
        Check(out.size() < line.size());
        const std::string before = Words(line), after = Words(out);
        const size_t at = before.find("|winbind|");
        Check(at != std::string::npos && before.substr(0, at + 1) + before.substr(at + 9) == after);
    }
    if (kivo::ldap::NssLineEdit(line, "winbind", true, out) == 1)
        Check(line.find("winbind") == std::string::npos && out == line + " winbind");
    return 0;
}
