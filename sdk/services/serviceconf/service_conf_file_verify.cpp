/*
 * Checks that the source is a regular file and that the folder holds no regular file of the same
 * base name. The error code tells the two refusals apart, which KIVOServiceConfInstall depends on.
 */
#include <string>
#include <sys/stat.h>

#include "kivo_service_conf.h"
#include "kvlib_error.h"

extern "C" int KIVOServiceConfFileVerify(const char *szFile, const char *szDir)
{
    if (!szFile || !szDir) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct stat st;
    if (stat(szFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
        return -1;
    }
    const std::string file = szFile;
    const size_t slash = file.rfind('/');
    const std::string target =
        std::string(szDir) + "/" + (slash == std::string::npos ? file : file.substr(slash + 1));
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        KVLIBC_ERR_SET(ERR_SERVICE_CONF_EXISTS);
        return -1;
    }
    return 0;
}
