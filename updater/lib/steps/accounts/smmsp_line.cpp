// The mail-transfer group's member list, split into its members so that no
// member is lost and "sysadmin" is not taken for "admin".
#include "steps/accounts/internal.h"

#include <string>
#include <vector>

namespace kivo::updt {

bool SmmspLineWithAdmin(std::string_view line, std::string& out)
{
    // name:x:gid[:members]
    size_t colons = 0, membersAt = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        // In "smmsp:x:25:a,b" the third colon is at 10, so the members start at 11.
        if (line[i] == ':' && ++colons == 3) {
            membersAt = i + 1;
            break;
        }
    }
    if (colons < 2)
        return false;
    // With two colons the line has no member field yet: "smmsp:x:25" becomes "smmsp:x:25:admin".
    if (membersAt == std::string_view::npos) {
        out.assign(line);
        out += ":admin";
        return true;
    }
    std::vector<std::string_view> members;
    std::string_view rest = line.substr(membersAt);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view m = rest.substr(0, comma);
        // Empty entries, as in "a,,b", are dropped if the line is rebuilt.
        if (!m.empty())
            members.push_back(m);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // The size stands for "no nobody seen yet" and is also the place to append at.
    size_t at = members.size();
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i] == "admin") {
            // Handed back byte for byte, so a caller can compare and skip the write.
            out.assign(line);
            return true;
        }
        if (members[i] == "nobody" && at == members.size())
            at = i;
    }
    // "a,nobody,b" becomes "a,admin,nobody,b". The views point into line, so out must not own that
    // memory.
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), "admin");
    out.assign(line.substr(0, membersAt));
    for (size_t i = 0; i < members.size(); ++i) {
        if (i)
            out += ',';
        out += members[i];
    }
    return true;
}

}  // namespace kivo::updt
