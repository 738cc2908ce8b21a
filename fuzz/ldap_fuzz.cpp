// The DN parser and the nsswitch line editor on any text. A DN's domain name
// is its "dc" values (attribute in any case) joined with dots and lower-cased,
// refused when a relative name has no '=', when there is no "dc", or when it
// does not fit its buffer. Removing a source takes out one whole word and the
// blank beside it, the rest kept byte for byte; adding appends a blank and
// the source unless the line holds it anywhere.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "kivo_ldap.h"
#include "kvlib_error.h"
#include "sdk/accounts/ldap/internal.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The domain name of the DN, or the error code its refusal sets.
int DomainName(const std::string& dn, size_t cb, std::string& name)
{
    std::vector<std::string> rdns;
    for (size_t at = 0; at <= dn.size();) {
        const size_t comma = std::min(dn.find(',', at), dn.size());
        if (comma > at)
            rdns.push_back(dn.substr(at, comma - at));
        at = comma + 1;
    }
    bool found = false;
    for (const std::string& rdn : rdns) {
        const size_t eq = rdn.find('=');
        if (eq == std::string::npos)
            return ERR_BAD_FORMAT;
        if (strcasecmp(rdn.substr(0, eq).c_str(), "dc") != 0)
            continue;
        if (found)
            name += '.';
        name += rdn.substr(eq + 1);
        found = true;
        if (name.size() >= cb)
            return 0xBF00;
    }
    if (!found)
        return ERR_BAD_FORMAT;
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return 0;
}

// The sources after the colon, as whole words.
std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> out;
    size_t pos = line.find(':');
    pos = pos == std::string_view::npos ? 0 : pos + 1;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        if (end > pos)
            out.emplace_back(line.substr(pos, end - pos));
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
    std::string want;
    const int wantErr = DomainName(text, sizeof name, want);
    if (KIVOLDAPDNDomainName(text.c_str(), name, sizeof name) == 0)
        Check(wantErr == 0 && std::memchr(name, '\0', sizeof name) && want == name);
    else
        Check(wantErr != 0 && KVLIBCErrGet() == wantErr);

    const std::string line = text.substr(0, text.find('\n'));
    std::string out;
    const std::string service = "winbind";
    if (kivo::ldap::NssLineEdit(line, service, false, out) == 1) {
        // One word fewer, the first "winbind" among them.
        std::vector<std::string> before = Words(line);
        const std::vector<std::string> after = Words(out);
        size_t at = 0;
        while (at < before.size() && before[at] != service)
            ++at;
        Check(at < before.size());
        before.erase(before.begin() + static_cast<long>(at));
        Check(before == after);
        // The rest byte for byte: out is the line with one span cut, the
        // word and at most one blank.
        const size_t cut = line.size() - out.size();
        Check(cut == service.size() || cut == service.size() + 1);
        size_t head = 0, tail = 0;
        while (head < out.size() && out[head] == line[head])
            ++head;
        while (tail < out.size() && out[out.size() - 1 - tail] == line[line.size() - 1 - tail])
            ++tail;
        Check(head + tail >= out.size());
    } else {
        for (const std::string& w : Words(line))
            Check(w != service);
    }
    if (kivo::ldap::NssLineEdit(line, service, true, out) == 1)
        Check(line.find(service) == std::string::npos && out == line + " " + service);
    else
        Check(line.find(service) != std::string::npos);
    return 0;
}
