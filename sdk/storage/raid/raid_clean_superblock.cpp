/*
 * Erases the md superblock from each sd device that carries the given UUID. Candidates come from
 * /proc/partitions and not from the array's member list; pInfo only supplies a path for the log.
 * The first failed erase ends the run with -1, and devices erased before it stay erased.
 */
#include <cstring>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/command.h"
#include "kvlib_exec.h"

extern "C" int KIVORaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUUID)
{
    using namespace kivo::storage::raid;
    if (!pInfo || !szUUID) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    kivo::CommandOutput grep;
    if (!grep.Start({"/bin/grep", "sd", "/proc/partitions"})) {
        KIVO_LOG(LOG_ERR, "Failed to do '%s'", "/bin/grep sd /proc/partitions");
        return -1;
    }
    for (std::string line; grep.ReadLine(line);) {
        if (line.size() > 255 || line.back() != '\n')
            continue;
        line.pop_back();
        // The name runs from the first "sd" to the line end: "8 5 1000 sda5" gives "/dev/sda5".
        const size_t at = line.find("sd");
        if (at == std::string::npos)
            continue;
        const std::string dev = "/dev/" + line.substr(at);
        RAID_SB_INFO sb = {};
        // A device without a matching superblock is passed over, so foreign disks do not stop the
        // run.
        if (KIVORaidSuperblockGet(dev.c_str(), &sb) != 1 || std::strcmp(sb.szUUID, szUUID) != 0)
            continue;
        if (KVLIBCExec(kMdadm, "--zero-superblock", dev.c_str(), nullptr, nullptr) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to zero RAID superblock '%s'", dev.c_str());
            KIVO_LOG(LOG_ERR, "Failed to clean suerblock of '%s'", pInfo->szPath);
            return -1;
        }
        KIVO_LOG(LOG_ERR, "[Info] Clean RAID superblock on '%s'", dev.c_str());
    }
    return 0;
}
