/*
 * Turns the sysfs files of one array member into a list node: the path comes from the directory
 * name, the status from "state" and the position from "slot". RaidDiskCreate allocates the node,
 * lets Status classify the member and then reads the slot. A failure on the way frees the node and
 * leaves *ppNode untouched; on success the node belongs to the caller.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kvlib_error.h"

namespace kivo::storage::raid {
namespace {

// First line of a member file; false after logging and recording the code.
bool FirstLine(const std::string& file, size_t max, std::string& out, const char* openMsg, const char* readMsg)
{
    int e = 0;
    if (ReadFirstLine(file.c_str(), max, out, &e))
        return true;
    // A nonzero e is the errno of a failed open, put back into errno for %m to print. Zero means
    // that the file opened but gave no line.
    if (e != 0) {
        errno = e;
        KIVO_LOG(LOG_DEBUG, "%s %s, errno=%m", openMsg, file.c_str());
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
    } else {
        KIVO_LOG(LOG_DEBUG, "%s %s, errno=%m", readMsg, file.c_str());
        KVLIBC_ERR_SET(ERR_READ_FAILED);
    }
    return false;
}

// The state file can hold several words, so the order of the tests matters: "faulty" beats all
// others, and "in_sync" beats "spare". A state with none of these words counts as in sync.
bool Status(const std::string& dir, int* pStatus)
{
    std::string state, slot;
    if (!FirstLine(dir + "/state", 31, state, "Failed to fopen", "Failed to fgets"))
        return false;
    if (state.find("faulty") != std::string::npos) {
        *pStatus = RAID_DISK_FAILED;
    } else if (state.find("error") != std::string::npos) {
        *pStatus = RAID_DISK_CRASHED;
    } else if (state.find("in_sync") != std::string::npos) {
        *pStatus = RAID_DISK_IN_SYNC;
    } else if (state.find("spare") != std::string::npos) {
        // md also calls a member "spare" while it is being rebuilt. The slot tells them apart:
        // "none" is an idle spare, a number is a place being rebuilt.
        if (!FirstLine(dir + "/slot", 63, slot, "Failed to fopen", "Failed to fgets"))
            return false;
        *pStatus = slot.find("none") != std::string::npos ? RAID_DISK_SPARE : RAID_DISK_REBUILDING;
    } else {
        *pStatus = RAID_DISK_IN_SYNC;
    }
    return true;
}

}  // namespace

int RaidDiskCreate(const char* szDir, PRAID_DISK_LIST* ppNode)
{
    if (!szDir || !ppNode) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The node comes zeroed, so its pNext is null until a push links it.
    PRAID_DISK_LIST node = KIVORaidDiskListAlloc();
    if (!node) {
        KIVO_LOG(LOG_DEBUG, "Failed to calloc, errno=%m");
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    const std::string dir(szDir);
    const char* dev = std::strstr(szDir, "dev-");
    if (!dev) {
        KIVO_LOG(LOG_DEBUG, "Failed to strstr %s, errno=%m", szDir);
        KVLIBC_ERR_SET(ERR_RAID_MEMBER_DIR);
        KIVO_LOG(LOG_DEBUG, "Failed to get path from %s ,errno=0X%X", szDir, KVLIBCErrGet());
        std::free(node);
        return -1;
    }
    // "dev-sda5" becomes "/dev/sda5"; skipping 4 characters drops the prefix, and names are cut at
    // 39 characters.
    const std::string name = std::string(dev + 4).substr(0, 39);
    CopyCut(node->szPath, sizeof node->szPath, "/dev/" + name);
    if (!Status(dir, &node->status)) {
        KIVO_LOG(LOG_DEBUG, "Failed to get status from %s, errno=0X%X", szDir, KVLIBCErrGet());
        std::free(node);
        return -1;
    }
    // Read here for each member, because Status looks at the slot of spares only.
    std::string slot;
    int e = 0;
    if (!ReadFirstLine((dir + "/slot").c_str(), 63, slot, &e)) {
        if (e != 0) {
            errno = e;
            KIVO_LOG(LOG_DEBUG, "failed to fopen %s/slot, errno=%m", szDir);
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        } else {
            KIVO_LOG(LOG_DEBUG, "Failed get disk slot, errno=%m");
            KVLIBC_ERR_SET(ERR_READ_FAILED);
        }
        KIVO_LOG(LOG_DEBUG, "Failed to get slot of %s, errno=0X%X", szDir, KVLIBCErrGet());
        std::free(node);
        return -1;
    }
    // -1 marks a member without a place, since 0 is a valid slot.
    node->slot = slot == "none" ? -1 : std::atoi(slot.c_str());
    *ppNode = node;
    return 0;
}

}  // namespace kivo::storage::raid
