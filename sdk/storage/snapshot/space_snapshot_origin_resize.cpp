/*
 * Loads a new table for a volume's origin mapping over szDevBelow by running dmsetup reload,
 * suspend and resume in turn, stopping at the first that fails.
 */
#include <memory>
#include <string>
#include <vector>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_snapshot_origin.h"

extern "C" int KIVOSpaceSnapshotOriginResize(PSPACE_INFO pSpace, const char* szDevBelow)
{
    using namespace kivo::storage::snapshot;
    if (!pSpace || !szDevBelow || !pSpace->szSnapshotDev[0])
        return 0;
    std::unique_ptr<char, void (*)(char*)> name(KIVOSpaceSnapshotOriginNameGet(pSpace->szReference),
                                                KIVOSpaceSnapshotOriginNameFree);
    if (!name) {
        KIVO_LOG(LOG_ERR, "Can't parse Volume %s\n", pSpace->szReference);
        return -1;
    }
    const std::string table = OriginTable(szDevBelow);
    // The order matters: reload only puts the table in the inactive slot, and the resume after the
    // suspend makes it the live one.
    const std::vector<std::vector<std::string>> steps = {
        {"reload", name.get(), "--table", table}, {"suspend", name.get()}, {"resume", name.get()}};
    for (const auto& step : steps) {
        // An empty table fails the reload step before dmsetup is run, and the log then shows this
        // short command text.
        std::string shown = "dmsetup " + step[0] + " " + name.get();
        if ((step[0] == "reload" && table.empty()) || !Dmsetup(step, &shown)) {
            KIVO_LOG(LOG_ERR, "Update size of snapshot-origin of %s fail\n", szDevBelow);
            KIVO_LOG(LOG_ERR, " in executing: %s\n", shown.c_str());
            return -1;
        }
    }
    return 0;
}
