#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVODomainNameGetBySid(const char *szSid, char *szOut, int cbOut)
{
    if (!szSid || !szOut || cbOut <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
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
    line = line.substr(0, line.find(' '));
    std::memset(szOut, 0, cbOut);
    std::strncpy(szOut, line.c_str(), cbOut - 1);
    return 0;
}
