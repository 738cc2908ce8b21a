#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <syslog.h>

#include "kivo_fs.h"
#include "kvlib_exec.h"

extern "C" unsigned long long KIVOFSGetDirSize(const char *szPath)
{
    if (!szPath) {
        syslog(LOG_ERR, "%s(%d)bad parameter", __FILE_NAME__, __LINE__);
        return 0;
    }
    std::string encoded(8192, '\0');
    if (KVLIBCEncodeParam(szPath, encoded.data(), static_cast<int>(encoded.size())) != 0) {
        syslog(LOG_ERR, "%s(%d)Failed to encode param for /usr/bin/du -sk %s", __FILE_NAME__, __LINE__, szPath);
        return 0;
    }
    const std::string cmd = std::string("/usr/bin/du -slk ") + encoded.c_str();
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p) {
        syslog(LOG_ERR, "%s(%d)Cannot allocate memory for 'popen'", __FILE_NAME__, __LINE__);
        return 0;
    }
    char szLine[4128] = "";
    const bool got = std::fgets(szLine, sizeof szLine, p) != nullptr;
    for (char skip[512]; std::fgets(skip, sizeof skip, p);) {
    }
    if (::pclose(p) == -1)
        syslog(LOG_ERR, "Cannot close file stream");
    if (!got) {
        syslog(LOG_ERR, "%s(%d)failed to get string from popen(%s)", __FILE_NAME__, __LINE__, cmd.c_str());
        return 0;
    }
    if (!std::isdigit(static_cast<unsigned char>(szLine[0]))) {
        syslog(LOG_ERR, "%s(%d)failed to get size by popen(%s), maybe error occurred, result=%s", __FILE_NAME__,
               __LINE__, cmd.c_str(), szLine);
        return 0;
    }
    return std::strtoull(szLine, nullptr, 10) << 10;
}
