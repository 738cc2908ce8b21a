// Which SMB password lines belong to system accounts.
#include "steps/accounts/internal.h"

namespace kivo::updt {

bool IsSystemSmbpasswdLine(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i == line.size() || line[i] == '#' || line[i] == '\n' || line[i] == '\r')
        return false;
    const size_t colon = line.find(':', i);
    if (colon == std::string_view::npos)
        return false;
    unsigned uid = 0;
    size_t digits = 0;
    for (i = colon + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        ++digits;
        if (uid <= 1023)  // stays above the limit once past it
            uid = uid * 10 + static_cast<unsigned>(line[i] - '0');
    }
    return digits > 0 && i < line.size() && line[i] == ':' && uid <= 1023;
}

}  // namespace kivo::updt
