#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::nfs;

namespace {

// Moves the entries of the old path to the new one, each with every option
// it had (squashing, fsid, mount point...), at the end of the file. The old
// path's other spellings go, as a set of the path drops them. 0 moved, 1 the
// old path has none, -1.
int Move(const char *szFile, const char *szOld, const char *szNew)
{
    kivo::LockGuard lock = ExportsLock();
    if (!lock.Held())
        return -1;
    std::vector<ExportEntry> entries, kept, moved;
    bool missing = false;
    if (!ReadExports(szFile, &entries, &missing))
        return -1;
    MarkLines(&entries);
    for (ExportEntry &e : entries) {
        if (e.path == szOld) {
            moved.push_back(std::move(e));
            moved.back().path = szNew;
            moved.back().newLine = moved.size() == 1;
        } else if (!SamePathNoCase(e.path, szOld)) {
            kept.push_back(std::move(e));
        }
    }
    if (moved.empty())
        return 1;
    kept.insert(kept.end(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    return WriteExports(szFile, kept);
}

}  // namespace

extern "C" int KIVONFSRuleChangePath(const char *szExportsFile, const char *szOldPath, const char *szNewPath)
{
    if (!szExportsFile || !*szExportsFile || !szOldPath || !szNewPath || std::strncmp(szOldPath, "/volume", 7) != 0 ||
        std::strncmp(szNewPath, "/volume", 7) != 0 || std::strlen(szNewPath) >= KIVO_NFS_PATH_SIZE) {
        KIVO_LOG(LOG_ERR, "Bad Parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    try {
        const int r = Move(szExportsFile, szOldPath, szNewPath);
        if (r < 0) {
            KIVO_LOG(LOG_ERR, "Failed to set path NFS rule from %s to %s", szOldPath, szNewPath);
            return -1;
        }
        if (r == 1)
            return 0;
        // The map file follows from its own rules, and only where the board keeps it.
        if (std::strcmp(szExportsFile, SZF_NFS_EXPORTS_MAP) != 0 && KIVOShareMapIsSupported() &&
            Move(SZF_NFS_EXPORTS_MAP, szOldPath, szNewPath) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to set path NFS rule from %s to %s", szOldPath, szNewPath);
            return -1;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
