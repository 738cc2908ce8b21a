/*
 * Compares the free space of the file system at szMount with the disk blocks the named files
 * occupy, and writes nothing.
 */
#include <sys/stat.h>
#include <sys/statfs.h>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace updt::handover;

extern "C" int CheckMigrationBackupSpace(int count, const char *szNameSlots, const char *szMount)
{
    if (count < 0 || (count > 0 && !szNameSlots) || !szMount) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct statfs sfs;
    if (statfs(szMount, &sfs) != 0) {
        KIVO_LOG(LOG_ERR, "failed to statfs %s", szMount);
        return -1;
    }
    // f_bavail leaves out the blocks reserved for root. Both factors are widened first, so that
    // the product does not overflow 32 bits on a large disk.
    long long freeBytes = static_cast<long long>(sfs.f_bavail) * static_cast<long long>(sfs.f_bsize);
    for (int i = 0; i < count; ++i) {
        const std::string name = SlotName(szNameSlots, i);
        struct stat st;
        if (stat(name.c_str(), &st) != 0) {
            KIVO_LOG(LOG_ERR, "can't stat file %s", name.c_str());
            return -1;
        }
        // st_blocks counts units of 512 bytes whatever the file system's block size: 2048 of them
        // are 1 MB. The rest may drop below zero and is judged after the loop; exactly zero
        // passes.
        freeBytes -= static_cast<long long>(st.st_blocks) * 512;
    }
    if (freeBytes < 0) {
        KIVO_LOG(LOG_ERR, "not enough space.");
        return -1;
    }
    return 0;
}
