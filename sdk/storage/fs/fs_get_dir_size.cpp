/*
 * Measures a folder by running du through a shell and reading the number that starts its first
 * output line. Failures return 0, the same value as an empty result.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <syslog.h>

#include "kivo_cxx/log.h"
#include "kivo_fs.h"
#include "kvlib_exec.h"

extern "C" unsigned long long KIVOFSGetDirSize(const char *szPath)
{
    if (!szPath) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __FILE_NAME__, __LINE__, "bad parameter");
        return 0;
    }
    // The path becomes part of a shell command, so it is encoded first. The buffer keeps its full
    // length, hence c_str() below, which stops at the first NUL.
    std::string encoded(8192, '\0');
    if (KVLIBCEncodeParam(szPath, encoded.data(), static_cast<int>(encoded.size())) != 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __FILE_NAME__, __LINE__,
                      "Failed to encode param for /usr/bin/du -sk %s", szPath);
        return 0;
    }
    // After "--" a path that begins with '-' stays a path.
    const std::string cmd = std::string("/usr/bin/du -slk -- ") + encoded.c_str();
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __FILE_NAME__, __LINE__,
                      "Cannot allocate memory for 'popen'");
        return 0;
    }
    char szLine[4128] = "";
    const bool got = std::fgets(szLine, sizeof szLine, p) != nullptr;
    // The remaining output is drained so that du can finish writing before pclose waits for it.
    for (char skip[512]; std::fgets(skip, sizeof skip, p);) {
    }
    if (::pclose(p) == -1)
        KIVO_LOG_BARE(LOG_ERR, "Cannot close file stream");
    if (!got) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __FILE_NAME__, __LINE__,
                      "failed to get string from popen(%s)", cmd.c_str());
        return 0;
    }
    if (!std::isdigit(static_cast<unsigned char>(szLine[0]))) {
        KIVO_LOG_FORM(LOG_ERR, "%s(%d)", __FILE_NAME__, __LINE__,
                      "failed to get size by popen(%s), maybe error occurred, result=%s",
                      cmd.c_str(), szLine);
        return 0;
    }
    // du -k reports KiB, so 12 becomes 12288 bytes. strtoull stops at the tab before the path.
    return std::strtoull(szLine, nullptr, 10) << 10;
}
