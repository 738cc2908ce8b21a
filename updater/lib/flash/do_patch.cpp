#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "state/state.h"

namespace {

// Where a row's bytes come from: the package's image, or, for a partition
// that only moves, the copy saved before anything was erased.
std::string PatchSourceOf(const UPDT_PATCH_ENTRY& row)
{
    if (updt::flash::RowInPackage(row))
        return std::string(gszUpdaterDir) + "/" + row.szFile;
    return updt::flash::BackupFile(row.szName);
}

// A moved partition without an image can only be rewritten from its saved
// copy; without one (-g, or a lost copy) it must not be erased at all.
bool SourcesPresent()
{
    for (int i = 0; i < gPatchEntryCount && i < UPDT_MAX_PATCH_ROWS && gPatchTable[i].szName; ++i) {
        const UPDT_PATCH_ENTRY& row = gPatchTable[i];
        if (!row.fneedupdate || updt::flash::RowInPackage(row))
            continue;
        struct stat st;
        if (gIsGroupUpdate || ::stat(updt::flash::BackupFile(row.szName).c_str(), &st) != 0 ||
            static_cast<uint64_t>(st.st_size) < row.datalen) {
            KIVO_LOG_FN(LOG_ERR, "[%s] moves but neither the package nor a backup holds it",
                        row.szName);
            return false;
        }
    }
    return true;
}

// The log lines of a row keep the name of the call that writes the flash.
constexpr const char* kFn = "UPDTDoPatch";

// Sizes, erases, writes and verifies one row, the whole in up to
// UPDT_WRITE_ATTEMPTS tries, then records it in the directory: 0 or -1.
int PatchRow(UPDT_PATCH_ENTRY& row, uint64_t doneBefore)
{
    const char* szDevice = SzUPDTGetDeviceByName(row.szName);
    if (!szDevice) {
        KIVO_LOG_FN_AT(LOG_ERR, kFn, __LINE__, "fail to get device path");
        return -1;
    }
    if (!updt::flash::WithAttempts(
            [&] { return KIVOMTDModifyPartitionSize(szDevice, row.start, row.size); })) {
        KIVO_LOG_BARE(LOG_ERR, "%s: KIVOMTDModifyPartitionSize() fail", kFn);
        return -1;
    }
    const std::string source = PatchSourceOf(row);
    bool done = false;
    for (ssize_t attempt = 0; attempt < UPDT_WRITE_ATTEMPTS && !done; ++attempt) {
        gDoneBytes = doneBefore;
        updt::flash::ResetProgress();
        updt::flash::WriteProgress();
        if (KIVOMTDUnlockPartition(szDevice) != 0) {
            KIVO_LOG_BARE(LOG_ERR, "%s: unlock [%s] fail", kFn, szDevice);
            continue;
        }
        KIVO_LOG_FILE_FN_AT(LOG_INFO, __FILE_NAME__, __LINE__, kFn, "Try to Erase MTD Partition(%s), [%zd/%d]...",
                            szDevice, attempt, UPDT_WRITE_ATTEMPTS);
        if (KIVOMTDErasePartition(szDevice) != 0) {
            KIVO_LOG_BARE(LOG_ERR, "%s: KIVOMTDErasePartition() fail", kFn);
            continue;
        }
        // A partition that only moved and held no image is done once erased.
        if (row.datalen == 0 && !updt::flash::RowInPackage(row)) {
            done = true;
            break;
        }
        KIVO_LOG_FILE_FN_AT(LOG_INFO, __FILE_NAME__, __LINE__, kFn, "Try to Write MTD Partition(%s), [%zd/%d]...",
                            szDevice, attempt, UPDT_WRITE_ATTEMPTS);
        if (UPDTCopyFile(source.c_str(), szDevice, row.datalen, UPDT_WRITE_CHUNK) != 0)
            continue;
        KIVO_LOG_FILE_FN_AT(LOG_INFO, __FILE_NAME__, __LINE__, kFn, "Try to Verify MTD Partition(%s), [%zd/%d]...",
                            szDevice, attempt, UPDT_WRITE_ATTEMPTS);
        if (UPDTVerifyFile(source.c_str(), szDevice, row.datalen, UPDT_VERIFY_CHUNK) != 0)
            continue;
        done = true;
    }
    if (!done) {
        KIVO_LOG_FILE_FN_AT(LOG_ERR, __FILE_NAME__, __LINE__, kFn, "Try to Update [%s] %zd counts failed ...",
                            szDevice, static_cast<ssize_t>(UPDT_WRITE_ATTEMPTS));
        return -1;
    }
    const KIVOMTD_FIS_ENTRY entry =
        updt::flash::MakeFisEntry(row.szName, row.start, row.size, row.datalen);
    if (!updt::flash::WithAttempts(
            [&] { return KIVOMTDModifyFISEntry(gszDevMtdPartition, &entry); })) {
        KIVO_LOG_BARE(LOG_ERR, "%s: KIVOMTDModifyFISEntry() fail", kFn);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int UPDTDoPatch(const FIS_IMAGE_DESC* pEntries, int count)
{
    if (!pEntries || count <= 0) {
        KIVO_LOG_FN(LOG_ERR, "parameter error ");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (HasNegativeBalance(gPatchTable, gPatchEntryCount) == 1) {
        KIVO_LOG_FN(LOG_INFO, "NEED RESIZE THE PARTITION");
        if (ErrUPDTAdjustPartitionSize(gPatchTable, gPatchEntryCount) != 0) {
            KIVO_LOG_FN(LOG_ERR, "fail to resize");
            return -1;
        }
    }
    if (!SourcesPresent()) {
        KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
        return -1;
    }
    const int rows = std::min(gPatchEntryCount, UPDT_MAX_PATCH_ROWS);
    gTotalBytes = 0;
    for (int i = 0; i < rows && gPatchTable[i].szName; ++i)
        if (gPatchTable[i].fneedupdate)
            gTotalBytes += gPatchTable[i].datalen;
    gTotalBytes *= 2;
    updt::flash::ResetProgress();

    uint64_t doneBefore = 0;
    for (int i = 0; i < rows && gPatchTable[i].szName; ++i) {
        UPDT_PATCH_ENTRY& row = gPatchTable[i];
        if (!row.fneedupdate) {
            KIVO_LOG_FUNC(LOG_INFO, "skip updating [%s]", row.szName);
            continue;
        }
        if (PatchRow(row, doneBefore) != 0)
            return -1;
        doneBefore += 2 * uint64_t{row.datalen};
        KIVO_LOG_FUNC(LOG_INFO, "Finish updating [%s]", row.szName);
    }
    return 0;
}
