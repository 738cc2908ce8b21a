// The PPPoE account files: any user name survives escaping and unescaping,
// and a secrets line read back names the user it was written for.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sdk/services/pppoe/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kivo::pppoe;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t first = text.find('\n');
    const std::string user(text.substr(0, first));
    if (UnescapeUser(EscapeUser(user)) != user)
        std::abort();
    std::string password;
    if (PrintableText(user) && user.find_first_of(" \t") == std::string::npos && !user.empty()) {
        if (!SecretsLineMatch(EscapeUser(user) + "\t*\tpw\n", user, password) || password != "pw")
            std::abort();
    }
    text = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        if (SecretsLineMatch(text.substr(0, nl), user, password) && password.size() > 31)
            std::abort();
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return 0;
}
