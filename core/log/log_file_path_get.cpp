/*
 * Finds the file path of a log class: a value configured under the class's key wins over the
 * built-in default.
 */
#include <cstdio>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

using namespace kivo::core::log;

extern "C" int KIVOLogFilePathGet(int logClass, char *szPath, int cbPath)
{
    if (!szPath || cbPath <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const ClassInfo *c = FileClassOf(logClass);
    if (!c)
        return -1;
    // A value of 32 bytes or more does not fit and counts as absent.
    char configured[32];
    const char *path = KVLIBCFileGetKeyValue(SZF_KIVO_LOG_CONF, c->pathKey, configured,
                                             sizeof configured, 0) > 0
                           ? configured
                           : c->defaultPath;
    // snprintf returns the length without the terminator, so a path of 32 characters needs a
    // cbPath of 33. A cut path is cleared, since it could name another file.
    if (snprintf(szPath, static_cast<size_t>(cbPath), "%s", path) >= cbPath) {
        szPath[0] = '\0';
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
