/*
 * Shared groundwork of the flash operations: opening partitions and images, comparing the two
 * chunk by chunk, converting directory entries, filling plan rows and reporting progress. Helpers
 * that take a LogSite log failures under it, so the line points at the calling operation and not
 * at the helper. Results go to the caller through output pointers once the last step that can fail
 * is past. Block arithmetic depends on gEraseBlockSize, which has to be set before rows are
 * planned; progress depends on gTotalBytes, gDoneBytes and the last value written.
 */
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/run_tool.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "progress/progress.h"
#include "state/state.h"

static_assert(sizeof(FIS_IMAGE_DESC) == FIS_IMAGE_DESC_SIZE, "a directory entry is 256 bytes");

namespace updt::flash {
namespace {

uint32_t GetBe32(const unsigned char* p)
{
    // Each high byte is widened before its shift, because a plain byte becomes a signed int and
    // 0x80 shifted by 24 would not fit it. The bytes 00 01 00 00 give 65536.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutBe32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// -1 lies outside the 60 to 100 that WriteProgress computes, so the first value is always written.
int gLastProgress = -1;

}  // namespace

FlashFd OpenPartition(const char* szDevice, int oflags, OpenLog log, const kivo::LogSite& site)
{
    FlashFd fd(szDevice ? PlatformFlashOpen(szDevice, oflags) : -1);
    if (fd)
        return fd;
    // Saved before the log call, which could change errno. Without a path no open was tried, so
    // EINVAL stands in.
    const int err = szDevice ? errno : EINVAL;
    switch (log) {
    case OpenLog::Named:
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line, "fail to open mtd device %s, errno = %d",
                       szDevice ? szDevice : "(null)", err);
        break;
    case OpenLog::Unnamed:
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line, "fail to open mtd device, errno = %d", err);
        break;
    case OpenLog::Transfer:
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func, "open [%s] error: (%d) %s.",
                            szDevice ? szDevice : "(null)", err, strerror(err));
        break;
    }
    KVLIBCErrSet(szDevice ? ERR_OPEN_FAILED : ERR_BAD_PARAMETERS, site.file, site.line);
    return fd;
}

// *pFd is assigned only after the size query succeeded; when the query fails, the local descriptor
// closes the partition on return.
bool OpenWithInfo(const char* szDevice, const kivo::LogSite& site, FlashFd* pFd, KIVOMTD_INFO* pInfo)
{
    FlashFd fd = OpenPartition(szDevice, O_RDWR, OpenLog::Named, site);
    if (!fd)
        return false;
    std::memset(pInfo, 0, sizeof *pInfo);
    if (PlatformFlashGetInfo(fd.get(), pInfo) != 0) {
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line,
                       "Could not get MTD device info for %s, errno = %d", szDevice, errno);
        KVLIBCErrSet(ERR_IO, site.file, site.line);
        return false;
    }
    *pFd = std::move(fd);
    return true;
}

// Opens in the order image, partition, buffer, and moves all three out together at the end, so a
// failure leaves the caller's objects as they were. A bad image is thus found before the partition
// is touched.
bool OpenForTransfer(const char* szSource, const char* szDevice, int devFlags, int64_t size,
                     int64_t chunk, const kivo::LogSite& site, kivo::UniqueFd* pIn, FlashFd* pDev,
                     kivo::CPtr<char>* pBuf)
{
    if (!szSource || !szDevice || size <= 0 || chunk <= 0) {
        KVLIBCErrSet(ERR_BAD_PARAMETERS, site.file, site.line);
        return false;
    }
    // The image is copied as it was planned: never through a link laid since.
    kivo::UniqueFd in(::open(szSource, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    // O_NOFOLLOW already failed the open for a link as the last path component. O_NONBLOCK keeps a
    // FIFO from hanging the open, so that this check can turn it away along with devices and
    // directories.
    if (in && (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        in.reset();
        // Set after the reset, since closing may change errno and the log line below prints it.
        errno = EINVAL;
    }
    if (!in) {
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func, "open [%s] error: (%d) %s.",
                            szSource, errno, strerror(errno));
        KVLIBCErrSet(ERR_OPEN_FAILED, site.file, site.line);
        return false;
    }
    FlashFd dev = OpenPartition(szDevice, devFlags, OpenLog::Transfer, site);
    if (!dev)
        return false;
    kivo::CPtr<char> buf(static_cast<char*>(std::malloc(static_cast<size_t>(chunk))));
    if (!buf) {
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func, "malloc [%zd] fail: (%d) %s.",
                            static_cast<ssize_t>(chunk), errno, strerror(errno));
        KVLIBCErrSet(ERR_OUT_OF_MEMORY, site.file, site.line);
        return false;
    }
    *pIn = std::move(in);
    *pDev = std::move(dev);
    *pBuf = std::move(buf);
    return true;
}

// May return fewer bytes than asked, and 0 at the end of the file, which is not logged; the caller
// has to loop and count.
ssize_t ReadSource(int fd, char* p, size_t cb, const char* szSource, const kivo::LogSite& site)
{
    ssize_t n;
    do
        n = ::read(fd, p, cb);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func,
                            "read file [%s] error: (%d) %s.", szSource, errno, strerror(errno));
        KVLIBCErrSet(ERR_READ_FAILED, site.file, site.line);
    }
    return n;
}

bool CheckWhole(int64_t done, int64_t size, const char* szSource, const kivo::LogSite& site)
{
    if (done == size)
        return true;
    // A short image is no image: it must not be verified and recorded.
    KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func,
                        "read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", szSource,
                        static_cast<long long>(done), static_cast<long long>(size), errno,
                        strerror(errno));
    KVLIBCErrSet(ERR_READ_FAILED, site.file, site.line);
    return false;
}

namespace {

// Reads exactly cb bytes from the partition unless it fails or ends.
size_t ReadFull(int fd, char* p, size_t cb)
{
    size_t have = 0;
    while (have < cb) {
        const ssize_t n = PlatformFlashRead(fd, p + have, cb - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
    }
    return have;
}

}  // namespace

// Reads file and partition in step from offset 0 and stops at the first chunk that differs. A size
// of 20000 with chunks of 8192 compares 8192, 8192 and 3616 bytes; whatever the partition holds
// after that is not looked at.
bool MatchesPartition(const char* szSource, const char* szDevice, int64_t size, int64_t chunk,
                      bool bProgress, const kivo::LogSite& site)
{
    kivo::UniqueFd in;
    FlashFd dev;
    kivo::CPtr<char> want;
    if (!OpenForTransfer(szSource, szDevice, O_RDONLY, size, chunk, site, &in, &dev, &want))
        return false;
    kivo::CPtr<char> have(static_cast<char*>(std::malloc(static_cast<size_t>(chunk))));
    if (!have) {
        KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func, "malloc [%zd] fail: (%d) %s.",
                            static_cast<ssize_t>(chunk), errno, strerror(errno));
        KVLIBCErrSet(ERR_OUT_OF_MEMORY, site.file, site.line);
        return false;
    }
    int64_t checked = 0;
    while (checked < size) {
        const size_t cb = static_cast<size_t>(std::min(chunk, size - checked));
        const ssize_t n = ReadSource(in.get(), want.get(), cb, szSource, site);
        if (n < 0)
            return false;
        // The file ended before size bytes; CheckWhole below reports it and makes the result
        // false.
        if (n == 0)
            break;
        // Reaching the end of the partition sets no errno, so without this the log could print a
        // stale error.
        errno = 0;
        // Asks the partition for the n bytes the file really gave, not for cb, so both offsets
        // stay equal after a short read of the file.
        if (ReadFull(dev.get(), have.get(), static_cast<size_t>(n)) != static_cast<size_t>(n)) {
            KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func,
                                "read file [%s] error: (%d) %s.", szDevice, errno, strerror(errno));
            KVLIBCErrSet(ERR_READ_FAILED, site.file, site.line);
            return false;
        }
        if (std::memcmp(want.get(), have.get(), static_cast<size_t>(n)) != 0) {
            KIVO_LOG_FILE_FN_AT(LOG_ERR, site.file, site.line, site.func,
                                "[%s] and [%s] differ in the chunk at offset %lld.", szSource,
                                szDevice, static_cast<long long>(checked));
            KVLIBCErrSet(ERR_IO, site.file, site.line);
            return false;
        }
        checked += n;
        // Reached only after the chunk matched, so differing bytes do not count as done.
        if (bProgress) {
            gDoneBytes += static_cast<uint64_t>(n);
            WriteProgress();
        }
    }
    return CheckWhole(checked, size, szSource, site);
}

ImageKind PackageImage(const char* szFile, struct stat* pSt)
{
    struct stat st;
    if (!szFile)
        return ImageKind::Missing;
    // lstat reports on a link itself instead of its target. Only ENOENT means left out; any other
    // error refuses the image, so that an unreadable one is not silently skipped.
    if (::lstat(szFile, &st) != 0)
        return errno == ENOENT ? ImageKind::Missing : ImageKind::Refused;
    if (pSt)
        *pSt = st;
    return S_ISREG(st.st_mode) ? ImageKind::Regular : ImageKind::Refused;
}

bool RowInPackage(const UPDT_PATCH_ENTRY& row)
{
    return PackageImage(row.szFile) == ImageKind::Regular;
}

// With a result of 1 only datalen is set: the caller must complete the row through PlanRowWrite or
// UPDTInitEntryFromPartition. With 0 the row is already complete.
int PlanRowImage(UPDT_PATCH_ENTRY& row, const char* szPath, const FIS_IMAGE_DESC& entry)
{
    struct stat st;
    switch (PackageImage(szPath, &st)) {
    case ImageKind::Missing:
        KIVO_LOG_FN(LOG_INFO, "file [%s] not included in the patch package ", row.szFile ? row.szFile : "");
        UPDTInitEntryFromPartition(&row, &entry);
        return 0;
    case ImageKind::Refused:
        // A link (dangling or not) or any other kind of file in the package
        // is no image: whatever it names must not reach the flash.
        KIVO_LOG_FN(LOG_ERR, "file [%s] is not a regular file of the package", row.szFile);
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    case ImageKind::Regular:
        break;
    }
    // datalen has 32 bits: a file of 4294967297 bytes would otherwise be planned as 1 byte.
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        KIVO_LOG_FN(LOG_ERR, "file [%s] is no image that fits the flash", row.szFile);
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    row.datalen = static_cast<uint32_t>(st.st_size);
    return 1;
}

// Needs gEraseBlockSize other than 0, as it divides by it, and a datalen already set by
// PlanRowImage.
uint64_t PlanRowWrite(UPDT_PATCH_ENTRY& row, const FIS_IMAGE_DESC& entry)
{
    const uint64_t blocks = BlocksFor(row.datalen);
    row.start = entry.flash_base;
    row.size = entry.size;
    // Signed arithmetic, as the image may need more than the partition has. With 65536-byte
    // blocks, a partition of 1048576 bytes has 16 and an image of 1100000 bytes needs 17, so the
    // balance is -1.
    row.balance =
        static_cast<int>(static_cast<int64_t>(entry.size / gEraseBlockSize) - static_cast<int64_t>(blocks));
    row.delta = 0;
    row.fneedupdate = 1;
    return blocks;
}

// Device layout: the name at 0, five 32-bit words from 16, the 212 opaque bytes from 36, the
// checksums at 248 and 252. EncodeFisEntry must keep the same offsets.
void DecodeFisEntry(const unsigned char* p, FIS_IMAGE_DESC* out)
{
    std::memcpy(out->name, p, sizeof out->name);
    out->flash_base = GetBe32(p + 16);
    out->mem_base = GetBe32(p + 20);
    out->size = GetBe32(p + 24);
    out->entry_point = GetBe32(p + 28);
    out->data_length = GetBe32(p + 32);
    std::memcpy(out->_pad, p + 36, sizeof out->_pad);
    out->desc_cksum = GetBe32(p + 248);
    out->file_cksum = GetBe32(p + 252);
}

// _pad is copied byte for byte, so what this code does not interpret survives a decode followed by
// an encode.
void EncodeFisEntry(const FIS_IMAGE_DESC& e, unsigned char* p)
{
    std::memcpy(p, e.name, sizeof e.name);
    PutBe32(p + 16, e.flash_base);
    PutBe32(p + 20, e.mem_base);
    PutBe32(p + 24, e.size);
    PutBe32(p + 28, e.entry_point);
    PutBe32(p + 32, e.data_length);
    std::memcpy(p + 36, e._pad, sizeof e._pad);
    PutBe32(p + 248, e.desc_cksum);
    PutBe32(p + 252, e.file_cksum);
}

std::string EntryName(const FIS_IMAGE_DESC& e)
{
    return std::string(e.name, strnlen(e.name, sizeof e.name));
}

KIVOMTD_FIS_ENTRY MakeFisEntry(const char* szName, uint32_t start, uint32_t size, uint32_t datalen)
{
    KIVOMTD_FIS_ENTRY e;
    std::memset(&e, 0, sizeof e);
    // At most one byte less than the field is copied, so the zeroed last byte ends the name.
    if (szName)
        std::memcpy(e.name, szName, strnlen(szName, sizeof e.name - 1));
    e.start = start;
    e.size = size;
    e.datalen = datalen;
    return e;
}

// *pErase is written only on success; a caller that must not keep an old value clears it first.
bool DirectoryEraseSize(const kivo::LogSite& site, uint32_t* pErase)
{
    const char* szDirDevice = SzUPDTGetDeviceByName(SZ_UPDT_FIS_DIRECTORY);
    KIVOMTD_INFO info = {};
    if (!szDirDevice ||
        !WithAttempts([&] { return KIVOMTDGetDeviceInfo(szDirDevice, &info, sizeof info); })) {
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line, "fail to get device info");
        KVLIBCErrSet(ERR_IO, site.file, site.line);
        return false;
    }
    // The planning code divides by this value, so 0 has to stop here.
    if (info.erasesize == 0) {
        KIVO_LOG_FN_AT(LOG_ERR, site.func, site.line, "gEraseBlockSize == 0");
        KVLIBCErrSet(ERR_BAD_FORMAT, site.file, site.line);
        return false;
    }
    *pErase = info.erasesize;
    return true;
}

uint64_t BlocksFor(uint64_t cb)
{
    if (gEraseBlockSize == 0)
        return 0;
    // Rounds up by the remainder instead of adding to cb first, which could overflow. With
    // 65536-byte blocks, 65536 bytes need 1 and 65537 need 2.
    return cb / gEraseBlockSize + (cb % gEraseBlockSize != 0);
}

// Either match is enough, and a NULL field just does not match. The file name is compared exactly,
// the partition name without regard to case.
bool IsBootLoaderRow(const UPDT_PATCH_ENTRY& row)
{
    return (row.szFile && std::strcmp(row.szFile, SZ_UPDT_BOOTLOADER_FILE) == 0) ||
           (row.szName && strcasecmp(row.szName, SZ_UPDT_BOOTLOADER_NAME) == 0);
}

std::string BackupDir()
{
    return std::string(gszUpdaterDir) + "/" SZ_UPDT_BACKUP_DIR;
}

std::string BackupFile(const std::string& name)
{
    return BackupDir() + "/mtd_" + name;
}

bool RunProgram(const char* szProg, const char* a1, const char* a2, const char* a3, const char* a4)
{
    return KVLIBCExec(szProg, a1, a2, a3, a4) == 0;
}

bool CaptureOutput(const char* szProg, const char* szArg, std::string* pOut)
{
    const char* const argv[] = {szProg, szArg, nullptr};
    kivo::ToolIo io;
    io.pOut = pOut;
    // Cleared first so that text of an earlier call cannot pass for this program's output.
    pOut->clear();
    return kivo::RunTool(argv, io) == 0;
}

// The write phase owns the range from 60 to 100. With 3000 of 12000 bytes done the value is 60 +
// 3000 x 40 / 12000 = 70. The minimum holds it at 100 should more bytes be counted than planned,
// as when a chunk is done again.
void WriteProgress()
{
    const int value =
        gTotalBytes == 0 ? 60
                         : 60 + static_cast<int>(std::min<uint64_t>(gDoneBytes, gTotalBytes) * 40 / gTotalBytes);
    if (value == gLastProgress)
        return;
    gLastProgress = value;
    UPDTSetProgress('P', value);
}

// Otherwise a new pass starting at the value last written would write nothing until it changed.
void ResetProgress()
{
    gLastProgress = -1;
}

}  // namespace updt::flash
