/*
 * Runs dmsetup for the snapshot-origin operations and writes the table line they give it.
 */
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_snapshot_origin.h"

namespace kivo::storage::snapshot {

bool Dmsetup(const std::vector<std::string>& args, std::string* pShown)
{
    // The pointers refer to the strings in args, which outlive the run; the list must end in a
    // null.
    std::vector<const char*> argv{kDmsetup};
    std::string shown = "dmsetup";
    for (const auto& a : args) {
        argv.push_back(a.c_str());
        shown += " " + a;
    }
    argv.push_back(nullptr);
    // Set before the run, so a failed command can be logged as well.
    if (pShown)
        *pShown = shown;
    kivo::ToolIo io;
    io.szOutFile = "/dev/null";
    io.bErrToOut = true;
    return kivo::RunTool(argv.data(), io) == 0;
}

std::string OriginTable(const char* szDevBelow)
{
    struct stat st;
    if (!szDevBelow || ::stat(szDevBelow, &st) != 0 || !S_ISBLK(st.st_mode))
        return {};
    // Start and length are in 512-byte sectors: a 1 GiB device gives "0 2097152 snapshot-origin"
    // and its path.
    return "0 " + std::to_string(KIVOSpaceSnapshotOriginDevSizeGet(szDevBelow)) + " snapshot-origin " + szDevBelow;
}

}  // namespace kivo::storage::snapshot
