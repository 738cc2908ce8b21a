/*
 * Resolves the class's log path, exports that file with defaults for a null output or language,
 * then calls DropEventCache even when the export failed.
 */
#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

extern "C" int KIVOLogExport(int logClass, const char *szOutFile, const char *szLang)
{
    char path[32];
    if (KIVOLogFilePathGet(logClass, path, sizeof path) != 0)
        return -1;
    const int r = KIVOLogFileExport(path, szOutFile ? szOutFile : "./output", szLang ? szLang : "enu");
    DropEventCache();
    return r;
}
