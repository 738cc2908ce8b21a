/*
 * Reads the version record of the system installed under a root directory, either the running one
 * or a mounted system disk. The model identifier comes from kivoinfo.conf (code 8 on failure), the
 * numbers from VERSION (code 6). AnalyzePatch stops on either code, while CompareWithSystemDisk
 * takes a failure as nothing installed.
 */
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace updt::checks;

extern "C" int GetSystemVersion(const char *szRoot, PUPDT_SYSTEM_VERSION pSys, int *pCode)
{
    if (!szRoot || !pSys || !pCode) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szInfo[512];
    char szVersion[512];
    // A root of "/" gives extra leading slashes, which the system reads as one.
    snprintf(szInfo, sizeof szInfo, "%s/%s", szRoot, SZF_UPDT_SYS_INFO);
    snprintf(szVersion, sizeof szVersion, "%s/%s", szRoot, SZF_UPDT_SYS_VERSION);

    const auto unique = ReadKey(szInfo, SZK_UPDT_UNIQUE, 32, Longer::Cut);
    if (!unique) {
        KIVO_LOG(LOG_ERR, "fail to read company in %s", szInfo);
        *pCode = 8;
        return -1;
    }
    struct Field {
        const char *key;
        std::size_t width;
        const char *what;
    };
    // Same order as FillVersion's text array, which is indexed by position.
    const Field fields[] = {
        {SZK_UPDT_MAJOR, 4, "major version"},
        {SZK_UPDT_MINOR, 4, "minor version"},
        {SZK_UPDT_BUILDPHASE, 16, "buildphase"},
        {SZK_UPDT_BUILDNUMBER, 8, "buildnumber"},
    };
    std::string text[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const auto v = ReadKey(szVersion, fields[i].key, fields[i].width);
        if (!v) {
            KIVO_LOG(LOG_ERR, "fail to read %s in %s", fields[i].what, szVersion);
            *pCode = 6;
            return -1;
        }
        text[i] = *v;
    }

    // Supplies the terminator that FillVersion does not write after the identifier.
    std::memset(pSys, 0, sizeof *pSys);
    FillVersion(*pSys, *unique, text);
    if (IsBadVersion(*pSys)) {
        KIVO_LOG(LOG_ERR, "bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot,
                 text[3].c_str(), text[0].c_str(), text[1].c_str());
        *pCode = 6;
        return -1;
    }
    return 0;
}
