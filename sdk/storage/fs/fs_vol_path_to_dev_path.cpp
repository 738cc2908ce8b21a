/*
 * Finds the device behind a path by resolving the path and picking the volume mount that holds it.
 * A path already under /dev/ is handed back as given, without a look at the disk or the mount
 * table. Both ways end in the same length check before the caller's buffer is written.
 */
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_fs.h"
#include "kvlib_error.h"

using namespace kivo::storage;

extern "C" int KIVOFSVolPathToDevPath(const char *szPath, char *szDevPath, int cbDevPath)
{
    if (!szPath || !szDevPath || cbDevPath <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    auto put = [&](std::string_view dev) {
        // A cut device path would name another device.
        if (dev.size() >= static_cast<size_t>(cbDevPath)) {
            // The terminator needs a byte too: /dev/vg1/volume_1 has 17 characters and takes a
            // buffer of at least 18.
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        CopyCut(szDevPath, static_cast<size_t>(cbDevPath), dev);
        return 0;
    };
    if (StartsWith(szPath, "/dev/"))
        return put(szPath);
    char resolved[PATH_MAX];
    // Mount points are compared as text, so symbolic links and ".." must be gone first; a path
    // that does not exist fails here.
    if (!::realpath(szPath, resolved)) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    std::vector<MountEntry> table;
    if (!ReadMountTable(&table)) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // The deepest volume mount holding the path, matched at a '/' boundary
    // (/volume1 does not hold /volume10/x).
    const MountEntry *best = nullptr;
    for (const auto &e : table) {
        // On equal length the later entry wins, since a later mount on the same folder covers the
        // earlier one.
        if (StartsWith(e.dir, "/volume") && PathHolds(e.dir, resolved) && (!best || e.dir.size() >= best->dir.size()))
            best = &e;
    }
    if (!best)
        return -1;
    return put(best->fsname);
}
