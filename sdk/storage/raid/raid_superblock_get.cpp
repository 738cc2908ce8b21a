/*
 * Runs "mdadm -E" on one device and collects the printed superblock fields into the caller's
 * structure. KIVORaidSuperblockGet starts the tool and hands each line to SuperblockLineParse,
 * which splits it at a colon and stores the value under a known key. Nothing here clears the
 * structure, so a field whose line is absent keeps what the caller put there. The result is 1 when
 * at least one line was read, 0 when there was none, and -1 on an error.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/command.h"
#include "kivo_cxx/run_tool.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

namespace kivo::storage::raid {
namespace {

// Compares the whole word, so "raid10" does not stop at the "raid1" entry that stands before it in
// the table.
int LevelFromText(const char* text)
{
    static const struct {
        const char* name;
        int bit;
    } levels[] = {{"raid5", RAID_LEVEL_5}, {"raid1", RAID_LEVEL_1},   {"raid0", RAID_LEVEL_0},
                  {"raid10", RAID_LEVEL_10}, {"raid6", RAID_LEVEL_6}, {"linear", RAID_LEVEL_LINEAR}};
    for (const auto& l : levels)
        if (std::strcmp(text, l.name) == 0)
            return l.bit;
    // raid4 and anything newer read as parity RAID.
    return RAID_LEVEL_5;
}

}  // namespace

// Returns 0 for a line it stored and for one it does not know, and -1 only when a known line is
// malformed or trimming fails.
int SuperblockLineParse(const std::string& line, PRAID_SB_INFO pInfo)
{
    // A writable copy is needed because the split below overwrites the colon with a terminator.
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    char* text = buf.data();
    // Only the first colon splits the line, so the colons inside a UUID or a name stay in the
    // value.
    char* colon = std::strchr(text, ':');
    if (!colon) {
        // Of the lines without a colon only the "this" row counts. Its first number is the role:
        // "this 2 8 33" gives 2, since atoi stops at the next blank.
        if (std::strncmp(text, "this", 4) != 0)
            return 0;
        char* val = text + 4;
        if (KVLIBCStrTrimSpace(val, nullptr) < 0) {
            KIVO_LOG(LOG_ERR, "Failed to trim val: '%s'.", val);
            return -1;
        }
        pInfo->deviceRole = std::atoi(val);
        return 0;
    }
    *colon = '\0';
    char* key = text;
    char* val = colon + 1;
    if (KVLIBCStrTrimSpace(key, nullptr) < 0 || KVLIBCStrTrimSpace(val, nullptr) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to trim key:'%s' or val: '%s'.", key, val);
        return -1;
    }
    if (std::strcmp(key, "Version") == 0) {
        // "0.90.00" gives major 0 and minor 90, as atoi stops at the second dot; "1.2" gives 1 and
        // 2.
        char* dot = std::strchr(val, '.');
        if (!dot) {
            KIVO_LOG(LOG_ERR, "bad version format: '%s'.", val);
            return -1;
        }
        pInfo->majorVersion = std::atoi(val);
        pInfo->minorVersion = std::atoi(dot + 1);
    } else if (std::strcmp(key, "Array UUID") == 0 || std::strcmp(key, "UUID") == 0) {
        std::string uuid(val);
        // Drops a remark in parentheses together with the blank before it: "ab:cd (local to host
        // x)" becomes "ab:cd".
        const size_t paren = uuid.find('(');
        if (paren != std::string::npos && paren > 0 && uuid[paren - 1] == ' ')
            uuid.resize(paren - 1);
        CopyCut(pInfo->szUUID, sizeof pInfo->szUUID, uuid);
    } else if (std::strcmp(key, "Raid Devices") == 0) {
        pInfo->raidDevices = std::atoi(val);
    } else if (std::strcmp(key, "Raid Level") == 0) {
        pInfo->level = LevelFromText(val);
    } else if (std::strcmp(key, "Name") == 0 || std::strcmp(key, "Preferred Minor") == 0) {
        // A name may carry a host before the number: "nas:2" gives /dev/md2. "Preferred Minor"
        // holds the bare number, so without a colon the whole value is read.
        const char* last = std::strrchr(val, ':');
        std::snprintf(pInfo->szMdPath, sizeof pInfo->szMdPath, "/dev/md%d", std::atoi(last ? last + 1 : val));
    } else if (std::strcmp(key, "Device Role") == 0) {
        // The text ends in a blank, and sizeof counts its terminator, hence the minus one: "Active
        // device 3" is read from the "3" on.
        static const char active[] = "Active device ";
        if (std::strncmp(val, active, sizeof active - 1) == 0) {
            pInfo->deviceRole = std::atoi(val + sizeof active - 1);
        } else if (std::strncmp(val, "spare", 5) == 0) {
            pInfo->deviceRole = -1;
        } else {
            KIVO_LOG(LOG_ERR, "bad device order format: '%s'.", val);
            return -1;
        }
    } else if (std::strcmp(key, "Events") == 0) {
        pInfo->events = std::atoi(val);
    }
    return 0;
}

}  // namespace kivo::storage::raid

extern "C" int KIVORaidSuperblockGet(const char *szDevice, PRAID_SB_INFO pInfo)
{
    if (!kivo::NotAnOption(szDevice) || !pInfo) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    kivo::CommandOutput mdadm;
    if (!mdadm.Start({kivo::storage::raid::kMdadm, "-E", szDevice})) {
        KIVO_LOG(LOG_ERR, "Failed to popen cmd = '%s -E %s', errno=%m.", kivo::storage::raid::kMdadm, szDevice);
        return -1;
    }
    bool any = false;
    for (std::string line; mdadm.ReadLine(line);) {
        // Set before parsing, so even a line with no known key makes the final result 1.
        any = true;
        if (line.size() > 1023)
            line.resize(1023);
        const size_t nl = line.find('\n');
        if (nl != std::string::npos)
            line.resize(nl);
        // A bad line ends the read at once; fields stored from earlier lines remain in pInfo.
        if (kivo::storage::raid::SuperblockLineParse(line, pInfo) != 0)
            return -1;
    }
    // mdadm says "no superblock" on its error output only.
    return any ? 1 : 0;
}
