#include <array>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "state/state.h"

namespace {

// Walks over the rows still to restore: a row that a fault stopped is tried
// again after the others, so that a burst of faults on one device does not
// leave its partition lost.
constexpr int kWalks = 5;

// Row numbers of the patch table, in table order.
struct Rows {
    std::array<int, UPDT_MAX_PATCH_ROWS> at{};
    int n = 0;
    void Add(int i) { at[static_cast<size_t>(n++)] = i; }
    bool Empty() const { return n == 0; }
    const int* begin() const { return at.data(); }
    const int* end() const { return at.data() + n; }
};

enum class Restore {
    Done,
    Failed,  // a flash request failed: worth another walk
    Never,   // nothing to restore it from, or no way to name it
};

// Puts row i back as the directory described it at the start of the run.
Restore RestoreRow(int i, const UPDT_PATCH_ENTRY& row, const FIS_IMAGE_DESC* pEntries, int count)
{
    const int idx = GetIdxByName(row.szName, pEntries, count);
    if (idx < 0) {
        KIVO_LOG_FN(LOG_ERR, "get idx of partition %d [%s] fail", i, row.szName);
        return Restore::Never;
    }
    const FIS_IMAGE_DESC& entry = pEntries[idx];
    const char* szDevice = SzUPDTGetDeviceByName(row.szName);
    if (!szDevice) {
        KIVO_LOG_FN(LOG_ERR, "fail to get device path");
        return Restore::Never;
    }
    const std::string name = updt::flash::EntryName(entry);
    const std::string backup = updt::flash::BackupFile(name);
    KIVO_LOG_FN(LOG_INFO, "command=[/bin/dd if=\"%s\" of=\"%s\" bs=131072]", backup.c_str(),
                szDevice);
    // Erasing a partition that cannot be restored would lose what it still
    // holds: check the saved copy first.
    struct stat st;
    if (::lstat(backup.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != entry.size) {
        KIVO_LOG_FN(LOG_ERR, "no backup of [%s] to restore from", name.c_str());
        KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
        return Restore::Never;
    }
    if (!updt::flash::WithAttempts(
            [&] { return KIVOMTDModifyPartitionSize(szDevice, entry.flash_base, entry.size); })) {
        // Not back in its place: an erase now would reach its neighbours.
        KIVO_LOG_FUNC(LOG_ERR, "KIVOMTDModifyPartitionSize() fail");
        return Restore::Failed;
    }
    const std::string in = "if=" + backup;
    const std::string out = std::string("of=") + szDevice;
    const bool restored = updt::flash::WithAttempts([&] {
        if (KIVOMTDUnlockPartition(szDevice) != 0) {
            KIVO_LOG_FUNC(LOG_ERR, "unlock [%s] fail", szDevice);
            return -1;
        }
        KIVO_LOG_FILE_FN(LOG_INFO, "KIVOMTDErasePartition(%s)...", szDevice);
        if (KIVOMTDErasePartition(szDevice) != 0) {
            KIVO_LOG_FUNC(LOG_ERR, "KIVOMTDErasePartition() fail");
            return -1;
        }
        if (!updt::flash::RunProgram("/bin/dd", in.c_str(), out.c_str(), "bs=131072")) {
            KIVO_LOG_FN(LOG_ERR, "fail to restore %s from %s", szDevice, backup.c_str());
            KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
            return -1;
        }
        // dd's word is not enough: the partition must give its copy back.
        return updt::flash::MatchesPartition(backup.c_str(), szDevice, entry.size,
                                             updt::flash::kReadBackChunk, false, KIVO_LOG_SITE)
                   ? 0
                   : -1;
    });
    if (!restored)
        return Restore::Failed;
    const KIVOMTD_FIS_ENTRY fis =
        updt::flash::MakeFisEntry(name.c_str(), entry.flash_base, entry.size, entry.data_length);
    if (!updt::flash::WithAttempts([&] { return KIVOMTDModifyFISEntry(gszDevMtdPartition, &fis); })) {
        KIVO_LOG_FUNC(LOG_ERR, "KIVOMTDModifyFISEntry() fail");
        return Restore::Failed;
    }
    return Restore::Done;
}

}  // namespace

extern "C" int UPDTRollBack(const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!pEntries || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    Rows pending;
    for (int i = 0; i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS && gPatchTable[i].szName; ++i) {
        if (gPatchTable[i].fneedupdate)
            pending.Add(i);
        else
            KIVO_LOG_FUNC(LOG_INFO, "skip recoverying [%s]", gPatchTable[i].szName);
    }
    // Every row that can be restored is, whatever befell the others; the
    // result says whether the flash is whole again.
    bool lost = false;
    for (int walk = 0; walk < kWalks && !pending.Empty(); ++walk) {
        Rows again;
        for (int i : pending) {
            switch (RestoreRow(i, gPatchTable[i], pEntries, count)) {
            case Restore::Done:
                break;
            case Restore::Failed:
                again.Add(i);
                break;
            case Restore::Never:
                lost = true;
                break;
            }
        }
        pending = again;
    }
    for (int i : pending)
        KIVO_LOG_FN(LOG_ERR, "[%s] could not be restored", gPatchTable[i].szName);
    return lost || !pending.Empty() ? -1 : 0;
}
