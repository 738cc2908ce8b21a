/*
 * Tells whether the kernel's state file for a disk begins with "running". A null or empty name and
 * an unreadable file count as not running, so there is no separate error result.
 */
#include <string>
#include <string_view>

#include "../util/internal.h"
#include "kivo_disk.h"

using namespace kivo::storage;

extern "C" int DiskIsRunning(const char *szDevPath)
{
    if (!szDevPath)
        return 0;
    std::string_view name(szDevPath);
    if (StartsWith(name, "/dev/"))
        name.remove_prefix(5);
    if (name.empty())
        return 0;
    const std::string file = "/sys/block/" + std::string(name) + "/device/state";
    std::string line;
    if (!ReadFirstLine(file.c_str(), 1023, line))
        return 0;
    return StartsWith(line, "running") ? 1 : 0;
}
