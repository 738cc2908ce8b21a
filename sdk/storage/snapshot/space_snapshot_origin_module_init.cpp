/*
 * Removes the /dev/mapper/vol*-origin nodes once, with a marker file to remember that it is done;
 * the result is 0 even when a removal fails.
 */
#include <cerrno>
#include <glob.h>
#include <sys/stat.h>

#include "kivo_snapshot_origin.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"

extern "C" int KIVOSpaceSnapshotOriginModuleInit(void)
{
    struct stat st;
    if (::stat(SZF_SNAPSHOT_ORIGIN_MODULE_INIT, &st) == 0 || errno != ENOENT)
        return 0;
    // In the loop the command stands before "&& cleared", so one failed removal does not stop the
    // others from being tried.
    bool cleared = true;
    glob_t g = {};
    if (::glob("/dev/mapper/vol*-origin", GLOB_NOSORT, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i)
            cleared = KVLIBCExec("/bin/rm", "-rf", g.gl_pathv[i], nullptr, nullptr) == 0 && cleared;
    ::globfree(&g);
    // Without the marker the next call tries again.
    if (cleared)
        KVLIBCFileTouch(SZF_SNAPSHOT_ORIGIN_MODULE_INIT);
    return 0;
}
