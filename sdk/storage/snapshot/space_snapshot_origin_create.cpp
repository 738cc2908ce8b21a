/*
 * Creates the device-mapper origin for a volume on top of szDevBelow and returns its path in
 * szBuf. The name comes from the volume path, the table from the device below.
 */
#include <memory>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_snapshot_origin.h"

extern "C" int KIVOSpaceSnapshotOriginCreate(const char* szDevBelow, const char* szVolumePath, char* szBuf, int cbBuf)
{
    using namespace kivo::storage::snapshot;
    if (!szDevBelow || !szVolumePath || !szBuf || cbBuf <= 0)
        return -1;
    std::unique_ptr<char, void (*)(char*)> name(KIVOSpaceSnapshotOriginNameGet(szVolumePath),
                                                KIVOSpaceSnapshotOriginNameFree);
    if (!name)
        return -1;
    const std::string table = OriginTable(szDevBelow);
    // Filled in here because an empty table skips Dmsetup, and the log line still needs a command
    // to show.
    std::string shown = "dmsetup create " + std::string(name.get()) + " --table " + table;
    if (table.empty() || !Dmsetup({"create", name.get(), "--table", table}, &shown)) {
        KIVO_LOG(LOG_ERR, "Creating snapshot-origin of [%s] is failed\n", shown.c_str());
        return -1;
    }
    kivo::storage::CopyCut(szBuf, static_cast<size_t>(cbBuf), "/dev/mapper/" + std::string(name.get()));
    return 0;
}
