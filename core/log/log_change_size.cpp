/*
 * Hands a class's default log file to KIVOLogFileCut when it is larger than cbMax bytes; a file of
 * exactly cbMax is left alone.
 */
#include <cerrno>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

extern "C" int KIVOLogChangeSize(int cbMax, int logClass)
{
    const ClassInfo *c = FileClassOf(logClass);
    if (!c)
        return -1;
    // Always the default file: the cut does not follow a configured path.
    struct stat st;
    if (stat(c->defaultPath, &st) != 0) {
        if (errno != ENOENT) {
            KVLIBC_ERR_SET(ERR_STAT_FAILED);
            return -1;
        }
        // A missing file has nothing to cut, so it is logged but reported as success.
        KIVO_LOG_BARE(LOG_ERR, "KIVOLogChangeSize : logfile %s not existed", c->defaultPath);
        return 0;
    }
    if (st.st_size <= cbMax)
        return 0;
    return KIVOLogFileCut(c->defaultPath, cbMax);
}
