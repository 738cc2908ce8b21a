/*
 * Asks lvs for the uuid of one logical volume and copies the first line it prints, trimmed, to the
 * caller's buffer.
 */
#include <string>

#include "../util/internal.h"
#include "kivo_cxx/command.h"
#include "kivo_cxx/run_tool.h"
#include "kivo_lvm.h"
#include "kvlib_error.h"
#include "kvlib_string.h"

extern "C" int KIVOLvmLvUUIDGet(const char *szLVPath, char *szUUID, int cbUUID)
{
    if (!kivo::NotAnOption(szLVPath) || !szUUID || cbUUID <= 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::CommandOutput lvs;
    if (!lvs.Start({"lvs", "--noheading", "-o", "lv_uuid", szLVPath})) {
        KIVO_LOG(LOG_ERR, "Failed to do '%s', errno=%m", "lvs");
        return -1;
    }
    std::string line;
    if (lvs.ReadLine(line)) {
        // The trim edits the buffer in place while the string keeps its old length, so the copy
        // reads up to the terminator.
        KVLIBCStrTrimSpace(line.data(), nullptr);
        kivo::storage::CopyCut(szUUID, static_cast<size_t>(cbUUID), line.c_str());
    }
    return 0;
}
