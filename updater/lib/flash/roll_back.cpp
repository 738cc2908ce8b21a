#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kvlib_error.h"
#include "state/state.h"

extern "C" int UPDTRollBack(const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!pEntries || count <= 0) {
        syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (int i = 0; i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS && gPatchTable[i].szName; ++i) {
        const UPDT_PATCH_ENTRY& row = gPatchTable[i];
        if (!row.fneedupdate) {
            syslog(LOG_INFO, "%s: skip recoverying [%s]", __func__, row.szName);
            continue;
        }
        const int idx = GetIdxByName(row.szName, pEntries, count);
        if (idx < 0) {
            syslog(LOG_ERR, "%s(%d): get idx of partition %d [%s] fail", __func__, __LINE__, i,
                   row.szName);
            return -1;
        }
        const FIS_IMAGE_DESC& entry = pEntries[idx];
        const char* szDevice = SzUPDTGetDeviceByName(row.szName);
        if (!szDevice) {
            syslog(LOG_ERR, "%s(%d): fail to get device path", __func__, __LINE__);
            return -1;
        }
        const std::string name = updt::flash::EntryName(entry);
        const std::string backup = updt::flash::BackupFile(name);
        syslog(LOG_INFO, "%s(%d): command=[/bin/dd if=\"%s\" of=\"%s\" bs=131072]", __func__,
               __LINE__, backup.c_str(), szDevice);
        // Erasing a partition that cannot be restored would lose what it
        // still holds: check the saved copy first.
        struct stat st;
        if (::stat(backup.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<uint64_t>(st.st_size) != entry.size) {
            syslog(LOG_ERR, "%s(%d): no backup of [%s] to restore from", __func__, __LINE__,
                   name.c_str());
            KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
            return -1;
        }
        if (KIVOMTDModifyPartitionSize(szDevice, entry.flash_base, entry.size) != 0) {
            syslog(LOG_ERR, "%s: KIVOMTDModifyPartitionSize() fail", __func__);
            return -1;
        }
        if (KIVOMTDUnlockPartition(szDevice) != 0) {
            syslog(LOG_ERR, "%s: unlock [%s] fail", __func__, szDevice);
            return -1;
        }
        syslog(LOG_INFO, "%s:%d(%s) KIVOMTDErasePartition(%s)...", __FILE_NAME__, __LINE__,
               __func__, szDevice);
        if (KIVOMTDErasePartition(szDevice) != 0) {
            syslog(LOG_ERR, "%s: KIVOMTDErasePartition() fail", __func__);
            return -1;
        }
        const std::string in = "if=" + backup;
        const std::string out = std::string("of=") + szDevice;
        if (!updt::flash::RunProgram("/bin/dd", in.c_str(), out.c_str(), "bs=131072")) {
            syslog(LOG_ERR, "%s(%d): fail to restore %s from %s", __func__, __LINE__, szDevice,
                   backup.c_str());
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        const KIVOMTD_FIS_ENTRY fis =
            updt::flash::MakeFisEntry(name.c_str(), entry.flash_base, entry.size, entry.data_length);
        if (KIVOMTDModifyFISEntry(gszDevMtdPartition, &fis) != 0) {
            syslog(LOG_ERR, "%s: KIVOMTDModifyFISEntry() fail", __func__);
            return -1;
        }
    }
    return 0;
}
