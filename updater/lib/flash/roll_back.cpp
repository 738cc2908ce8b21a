#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "state/state.h"

extern "C" int UPDTRollBack(const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!pEntries || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (int i = 0; i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS && gPatchTable[i].szName; ++i) {
        const UPDT_PATCH_ENTRY& row = gPatchTable[i];
        if (!row.fneedupdate) {
            KIVO_LOG_FUNC(LOG_INFO, "skip recoverying [%s]", row.szName);
            continue;
        }
        const int idx = GetIdxByName(row.szName, pEntries, count);
        if (idx < 0) {
            KIVO_LOG_FN(LOG_ERR, "get idx of partition %d [%s] fail", i, row.szName);
            return -1;
        }
        const FIS_IMAGE_DESC& entry = pEntries[idx];
        const char* szDevice = SzUPDTGetDeviceByName(row.szName);
        if (!szDevice) {
            KIVO_LOG_FN(LOG_ERR, "fail to get device path");
            return -1;
        }
        const std::string name = updt::flash::EntryName(entry);
        const std::string backup = updt::flash::BackupFile(name);
        KIVO_LOG_FN(LOG_INFO, "command=[/bin/dd if=\"%s\" of=\"%s\" bs=131072]", backup.c_str(),
                    szDevice);
        // Erasing a partition that cannot be restored would lose what it
        // still holds: check the saved copy first.
        struct stat st;
        if (::stat(backup.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<uint64_t>(st.st_size) != entry.size) {
            KIVO_LOG_FN(LOG_ERR, "no backup of [%s] to restore from", name.c_str());
            KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
            return -1;
        }
        if (KIVOMTDModifyPartitionSize(szDevice, entry.flash_base, entry.size) != 0) {
            KIVO_LOG_FUNC(LOG_ERR, "KIVOMTDModifyPartitionSize() fail");
            return -1;
        }
        if (KIVOMTDUnlockPartition(szDevice) != 0) {
            KIVO_LOG_FUNC(LOG_ERR, "unlock [%s] fail", szDevice);
            return -1;
        }
        KIVO_LOG_FILE_FN(LOG_INFO, "KIVOMTDErasePartition(%s)...", szDevice);
        if (KIVOMTDErasePartition(szDevice) != 0) {
            KIVO_LOG_FUNC(LOG_ERR, "KIVOMTDErasePartition() fail");
            return -1;
        }
        const std::string in = "if=" + backup;
        const std::string out = std::string("of=") + szDevice;
        if (!updt::flash::RunProgram("/bin/dd", in.c_str(), out.c_str(), "bs=131072")) {
            KIVO_LOG_FN(LOG_ERR, "fail to restore %s from %s", szDevice, backup.c_str());
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        const KIVOMTD_FIS_ENTRY fis =
            updt::flash::MakeFisEntry(name.c_str(), entry.flash_base, entry.size, entry.data_length);
        if (KIVOMTDModifyFISEntry(gszDevMtdPartition, &fis) != 0) {
            KIVO_LOG_FUNC(LOG_ERR, "KIVOMTDModifyFISEntry() fail");
            return -1;
        }
    }
    return 0;
}
