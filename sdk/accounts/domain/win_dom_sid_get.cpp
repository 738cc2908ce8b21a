#include <cstring>
#include <sstream>
#include <string>

#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

extern "C" int KIVOWinDomSidGet(char *szSid, int cbSid)
{
    if (!szSid || cbSid <= 0) {
        KVLIBCErrInvalidArgument(!szSid ? "((void *)0) != szSid" : "0 < cbSid", __FILE_NAME__, __LINE__);
        return -1;
    }
    char szName[256];
    int bDomain = 0, bRunSamba = 0;
    if (WINIQuery1(szName, sizeof szName, &bDomain, &bRunSamba) != 0)
        return -1;
    if (!bDomain || !bRunSamba)
        return 0;
    const char *argv[] = {SZF_SMB_WBINFO, "-D", szName, nullptr};
    std::string out;
    kivo::ToolIo io;
    io.pOut = &out;
    const int r = kivo::RunTool(argv, io);
    if (r < 0 || r == 255) {
        KIVO_LOG(LOG_ERR, "Execute %s failed!", SZF_SMB_WBINFO);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (line.compare(0, 3, "SID") != 0 || colon == std::string::npos)
            continue;
        const std::string sid = colon + 2 < line.size() ? line.substr(colon + 2) : std::string();
        if (sid.size() > static_cast<size_t>(cbSid - 1)) {
            KVLIBC_ERR_SET(ERR_NO_SPACE);
            return -1;
        }
        std::memcpy(szSid, sid.c_str(), sid.size() + 1);
        return 1;
    }
    KVLIBC_ERR_SET(0xDB00);
    return -1;
}
