/*
 * Turns a SID into an account name by running "wbinfo -s" and taking the first line it prints.
 * szOut is written only on success; each failure returns -1.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVODomainNameGetBySid(const char *szSid, char *szOut, int cbOut)
{
    if (!szSid || !szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // szSid becomes a word of wbinfo's command line, where a leading '-' would turn it into an
    // option.
    if (!kivo::NotAnOption(szSid))
        return -1;
    const char *argv[] = {SZF_SMB_WBINFO, "-s", szSid, nullptr};
    std::string line;
    bool bStarted = false;
    if (!kivo::domain::ToolFirstLine(argv, line, 1024, &bStarted)) {
        if (!bStarted)
            KIVO_LOG(LOG_ERR, "%s fail.", SZF_SMB_WBINFO);
        else
            KIVO_LOG(LOG_ERR, "Get name fail. sid=%s", szSid);
        KVLIBC_ERR_SET(bStarted ? ERR_NOT_FOUND : ERR_SYSTEM_CALL);
        return -1;
    }
    // wbinfo ends the name with a blank and the SID type; the name itself may
    // hold blanks ("CORP\Domain Admins 2").
    const size_t blank = line.find_last_of(' ');
    // Cut only when everything after the last blank is digits, so a line that ends in "Domain
    // Admins" stays whole.
    if (blank != std::string::npos && blank + 1 < line.size() &&
        line.find_first_not_of("0123456789", blank + 1) == std::string::npos)
        line.resize(blank);
    std::memset(szOut, 0, cbOut);
    // A longer name is cut to cbOut - 1 bytes; the last byte stays zero from the memset.
    std::strncpy(szOut, line.c_str(), cbOut - 1);
    return 0;
}
