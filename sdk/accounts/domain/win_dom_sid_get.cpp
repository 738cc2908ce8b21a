/*
 * Looks up the SID of the joined domain by asking wbinfo for the current domain name and picking
 * the SID line out of its answer. The result is 1 with szSid filled, 0 when the device is in no
 * domain or Samba does not run, and -1 on failure.
 */
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_domain.h"
#include "kvlib_error.h"

namespace kivo::domain {

// For "SID : S-1-5-21-7" the colon is at 4 and the SID starts at 6. A line with nothing there
// still ends the search, with an empty sid.
bool SidFromWbinfo(std::string_view out, std::string& sid)
{
    while (!out.empty()) {
        const size_t nl = out.find('\n');
        const std::string_view line = out.substr(0, nl);
        out = nl == std::string_view::npos ? std::string_view() : out.substr(nl + 1);
        const size_t colon = line.find(':');
        if (line.substr(0, 3) != "SID" || colon == std::string_view::npos)
            continue;
        sid.assign(colon + 2 < line.size() ? line.substr(colon + 2) : std::string_view());
        return true;
    }
    return false;
}

}  // namespace kivo::domain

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
    if (!kivo::NotAnOption(szName))
        return -1;
    const char *argv[] = {SZF_SMB_WBINFO, "-D", szName, nullptr};
    std::string out;
    kivo::ToolIo io;
    io.pOut = &out;
    const int r = kivo::RunTool(argv, io);
    // Other exit codes go on to the parser, so a wbinfo that ran but gave no SID line ends in the
    // 0xDB00 error below.
    if (r < 0 || r == 255) {
        KIVO_LOG(LOG_ERR, "Execute %s failed!", SZF_SMB_WBINFO);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    std::string sid;
    if (kivo::domain::SidFromWbinfo(out, sid)) {
        // One byte is kept for the NUL: a cbSid of 16 takes 15 characters, and a longer SID is
        // refused rather than cut.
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
