#include <cstdio>
#include <cstring>
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kvlib_error.h"

extern "C" int UPDTGetChecksum(const char* szPath, char* szChecksum, char* szLength)
{
    // cksum takes the path as its one argument: never one that reads as an option.
    if (!szPath || *szPath == '-' || !szChecksum || !szLength) {
        KIVO_LOG_FN(LOG_ERR, "parameter error");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // No shell between us and cksum: the path stays one argument.
    const char* const argv[] = {SZF_UPDT_CKSUM, szPath, nullptr};
    std::string out;
    kivo::ToolIo io;
    io.pOut = &out;
    char crc[16] = {}, len[16] = {};
    if (kivo::RunTool(argv, io) != 0 ||
        std::sscanf(out.c_str(), "%15s %15s", crc, len) != 2) {
        KIVO_LOG_BARE(LOG_ERR, "Fail to get checksum of %s\n", szPath);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    std::memcpy(szChecksum, crc, sizeof crc);
    std::memcpy(szLength, len, sizeof len);
    return 0;
}
