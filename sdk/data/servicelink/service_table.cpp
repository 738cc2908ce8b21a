/*
 * Holds the fixed table of services and looks up a row by its id.
 */
#include "internal.h"

namespace kivo::servicelink {

namespace {

// Ids must stay unique, since the first match is returned, and must agree with the name tables in
// KIVOServiceIdGet and KIVOServiceShareSetByName. Run keys may repeat: video and music both use
// "runmediaservice".
const ServiceRow kRows[] = {
    {1, "web", "/var/services/web", "runweb", 1, 1, 1, {"supportweb"}},
    {2, "photo", "/var/services/photo", "runphoto", 1, 1, 1, {"supportphoto", "supportmediaservice"}},
    {3, "NetBackup", "/var/services/NetBackup", "runnetbkp", 1, 1, 1, {"netbkp"}},
    {4, "download", "/var/services/download", "download_enabled", 0, 1, 13, {"support_download"}},
    {5, "video", "/var/services/video", "runmediaservice", 1, 1, 1, {"supportmediaservice"}},
    {6, "music", "/var/services/music", "runmediaservice", 1, 1, 1,
     {"supportmediaservice", "support_audio", "supportitunes"}},
    {7, "mysql", "/var/services/mysql", "runmysql", 2, 1, 1, {"supportmysql"}},
    {8, "spool", "/var/services/printer", "", 0, 0, 1, {}},
    {9, "surveillance", "/var/services/surveillance", "runsurveillance", 1, 1, 1,
     {"supportsurveillance"}},
    {10, "homes", "/var/services/homes", "userHomeEnable", 1, 0, 1, {}},
    {11, "pgsql", "/var/services/pgsql", "runpgsql", 2, 1, 1, {}},
};

}  // namespace

// The row is static, so callers must not free it; an unknown id such as 0 or 12 gives null.
const ServiceRow *Row(int id)
{
    for (const ServiceRow &r : kRows)
        if (r.id == id)
            return &r;
    return nullptr;
}

}  // namespace kivo::servicelink
