/*
 * Finds a domain's workgroup name by asking a list of addresses with nmblookup and saves it for
 * later use. The addresses are tried in order until NmbGroupName accepts a line of the output. The
 * name then goes to the caller's buffer and to SZF_SMB_WORKGROUP, in the form WINIReadADSWorkgroup
 * reads back. Failures also set a state text through KIVOWinState1Set.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/command.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

namespace kivo::domain {

bool NmbGroupName(std::string_view line, std::string& name)
{
    // The device's nmblookup marks the name types with '#' and '$', Samba's own with '<' and '>'.
    if ((line.find("#1c$ - #GROUP$") == std::string_view::npos && line.find("<1c> - <GROUP>") == std::string_view::npos) ||
        line.size() < 2)
        return false;
    // The first character is dropped as the indent, and the name runs to the next blank: "\tCORP
    // <1c> - <GROUP>" gives "CORP".
    const std::string_view rest = line.substr(1);
    const std::string_view word = rest.substr(0, rest.find_first_of(" \t\r\n"));
    // INet~Services is a group that web servers register with the same 1c type, so it must not be
    // taken for a domain.
    if (word.empty() || word == "INet~Services")
        return false;
    name.assign(word);
    return true;
}

}  // namespace kivo::domain

extern "C" int WINIWorkgroup(char *szOut, int cbOut, const char *szAddressList)
{
    if (!szOut || cbOut <= 0 || !szAddressList) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "bad parameter");
        KIVOWinState1Set("WINIWorkgroup", "Error System.");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string found;
    for (const std::string& item : kivo::domain::Addresses(szAddressList, SIZE_MAX)) {
        kivo::CommandOutput cmd;
        if (!cmd.Start({SZF_SMB_NMBLOOKUP, "-A", item})) {
            KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __FILE_NAME__, __LINE__, ": %s fail", SZF_SMB_NMBLOOKUP);
            KIVOWinState1Set("WINIWorkgroup", "Error System.");
            // An address whose command cannot be started does not end the search; the next one is
            // still tried.
            continue;
        }
        std::string line;
        // Reading stops at the first accepted name, so later group lines cannot replace it.
        while (found.empty() && cmd.ReadLine(line)) {
            // Text past 1023 characters is cut off before the search, so a group mark beyond that
            // point is not seen.
            if (line.size() > 1023)
                line.resize(1023);
            kivo::domain::NmbGroupName(line, found);
        }
        // Runs whether or not a name was found, before the loop moves on or ends.
        cmd.Finish();
        if (!found.empty())
            break;
        KIVO_LOG_BARE(LOG_ERR, "didn't find workgroup name!! check target=%s", item.c_str());
    }
    if (found.empty()) {
        KIVOWinState1Set("WINIWorkgroup", "Can't get domain workgroup.");
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    // Clearing the buffer and copying at most cbOut - 1 characters keeps it terminated; a longer
    // name is cut.
    std::memset(szOut, 0, cbOut);
    std::strncpy(szOut, found.c_str(), cbOut - 1);
    // Written from szOut and not from found, so the file and the caller hold the same text even
    // after a cut. The blank after the colon is what WorkgroupLineValue splits at.
    if (kivo::ReplaceFileContents(SZF_SMB_WORKGROUP, "Workgroup: " + std::string(szOut) + "\n", 0644) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d) ", __FILE_NAME__, __LINE__, "failed to write %s", SZF_SMB_WORKGROUP);
        KIVOWinState1Set("WINIWorkgroup", "Error System.");
        return -1;
    }
    KIVO_LOG_BARE(LOG_INFO, "get domain workgroup:%s", szOut);
    return 0;
}
