/*
 * Brings a folder to another volume in two stages: KIVOCopyDirToExternal fills a staging folder
 * beside the destination, then KIVOCopyDirFromTmp moves it into place and removes the source
 * unless blKeepSource is set. The second stage runs only when the first returned 0, so a failed
 * copy costs neither the source nor the old destination.
 */
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"

using kivo::backup::dir_move::Begin;
using kivo::backup::dir_move::BothGiven;
using kivo::backup::dir_move::Paths;

namespace {

// The same folder as source and destination: the final removal of the
// source would take the only copy.
bool SamePlace(const char *a, const char *b)
{
    char ra[PATH_MAX], rb[PATH_MAX];
    // realpath fails for a destination that doesn't exist yet, which then can't be the source. For
    // existing paths it resolves links and "..", so two spellings of one folder match.
    if (!realpath(a, ra) || !realpath(b, rb))
        return false;
    return std::string(ra) == rb;
}

}  // namespace

extern "C" int KIVOCopyDirMoveToExternal(const char *szOldPath, const char *szNewPath, int blKeepSource,
                                         const KIVOCOPYOPTION *pOpt)
{
    // Also runs when a path is null, hence the empty texts in its place.
    auto failed = [&](const char *what) {
        KIVO_LOG(LOG_ERR, "Failed to %s: oldpath = %s , newpath = %s, errno=0x%X\n", what, szOldPath ? szOldPath : "",
                 szNewPath ? szNewPath : "", KVLIBCErrGet());
        return -1;
    };
    if (!BothGiven(szOldPath, szNewPath))
        return failed("Copy share's data to @tmp");
    if (SamePlace(szOldPath, szNewPath)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return failed("Copy share's data to @tmp");
    }
    // Held over both stages, so that another move can't replace the staged copy between them. Both
    // stages call Begin again, which relies on the lock letting its holder take it twice.
    Paths p;
    std::optional<kivo::VolumeMoveLock> lock;
    if (!Begin(szOldPath, szNewPath, &p, &lock))
        return -1;
    if (KIVOCopyDirToExternal(szOldPath, szNewPath, pOpt) != 0)
        return failed("Copy share's data to @tmp");
    if (KIVOCopyDirFromTmp(szOldPath, szNewPath, blKeepSource) != 0)
        return failed("move share's data from @tmp");
    return 0;
}
