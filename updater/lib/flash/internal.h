// Helpers shared by the flash operations.
#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include "flash.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "platform_flash.h"

namespace updt::flash {

// An open partition of the platform layer, closed on every way out.
using FlashFd = kivo::BasicFd<PlatformFlashClose>;

// How an operation words the failed open of its device.
enum class OpenLog {
    Named,     // "%s(%d): fail to open mtd device %s, errno = %d"
    Unnamed,   // "%s(%d): fail to open mtd device, errno = %d"
    Transfer,  // "%s:%d(%s) open [%s] error: (%d) %s."
};

// Opens the partition szDevice (oflags as for open(2)) for one operation at
// site. An absent path is a bad parameter; a failed open is logged as `log`
// says and sets the error state. An empty FlashFd on failure.
FlashFd OpenPartition(const char* szDevice, int oflags, OpenLog log, const kivo::LogSite& site);

// Opens the partition read-write and asks its size, logging a failure as
// the erase and lock requests do. False on failure (error state set).
bool OpenWithInfo(const char* szDevice, const kivo::LogSite& site, FlashFd* pFd, KIVOMTD_INFO* pInfo);

// Opens the image and the partition (devFlags) for a copy or a verify and
// takes a chunk buffer, logging failures as both do. An absent path, a size
// or a chunk below 1 is a bad parameter (logged, error state set).
bool OpenForTransfer(const char* szSource, const char* szDevice, int devFlags, int64_t size,
                     int64_t chunk, const kivo::LogSite& site, kivo::UniqueFd* pIn, FlashFd* pDev,
                     kivo::CPtr<char>* pBuf);
// Reads up to cb bytes of the image, retrying interrupted reads; logs a failure.
ssize_t ReadSource(int fd, char* p, size_t cb, const char* szSource, const kivo::LogSite& site);
// The end of a copy or verify: false, with the log line, unless done == size.
bool CheckWhole(int64_t done, int64_t size, const char* szSource, const kivo::LogSite& site);
// Whether the partition szDevice, read through the flash layer in chunks of
// chunk bytes, starts with the size bytes of the file szSource; differences
// and failures are logged at site as the verify logs them. With bProgress
// each chunk compared counts towards the write progress.
bool MatchesPartition(const char* szSource, const char* szDevice, int64_t size, int64_t chunk,
                      bool bProgress, const kivo::LogSite& site);

// Directory entries: 256 bytes, big-endian on the device.
void DecodeFisEntry(const unsigned char* pRaw, FIS_IMAGE_DESC* pOut);
void EncodeFisEntry(const FIS_IMAGE_DESC& in, unsigned char* pRaw);

// The entry's name as a string (the field need not be NUL-terminated).
std::string EntryName(const FIS_IMAGE_DESC& e);

// The driver's argument for a directory-entry rewrite; names are cut to 15.
KIVOMTD_FIS_ENTRY MakeFisEntry(const char* szName, uint32_t start, uint32_t size, uint32_t datalen);

// The erase-block size of the directory's device, with the run's attempts;
// false (logged at site, error state set) when it cannot be had or is 0.
bool DirectoryEraseSize(const kivo::LogSite& site, uint32_t* pErase);

// Erase blocks needed for cb bytes (rounded up); 0 when gEraseBlockSize is 0.
uint64_t BlocksFor(uint64_t cb);

// True for the boot loader's row, which never gives blocks away.
bool IsBootLoaderRow(const UPDT_PATCH_ENTRY& row);

// "%s/%s/mtd_%s" of the package directory, "b@ckup" and the partition name.
std::string BackupDir();
std::string BackupFile(const std::string& name);
// Saved copies and restored partitions are read back through the flash layer
// in the restore's blocks: the fewer requests, the sooner a whole partition
// is compared.
constexpr int64_t kReadBackChunk = 131072;

// Runs prog with its arguments through KVLIBCExec (no shell); true when it
// ran and exited with 0.
bool RunProgram(const char* szProg, const char* a1, const char* a2 = nullptr,
                const char* a3 = nullptr, const char* a4 = nullptr);

// Up to UPDT_WRITE_ATTEMPTS tries of one flash request (a callable giving 0
// on success): a transient fault of the flash or its driver must not end a
// run, or a rollback, that could ride it out. True when a try succeeded.
template <typename Request>
bool WithAttempts(Request&& request)
{
    for (int attempt = 0; attempt < UPDT_WRITE_ATTEMPTS; ++attempt)
        if (request() == 0)
            return true;
    return false;
}

// An image of the package: a regular file that the path names itself.
// Links are never followed: whatever they point at must not reach the flash.
enum class ImageKind { Regular, Missing, Refused };
ImageKind PackageImage(const char* szFile, struct stat* pSt = nullptr);
// Whether the package holds row's image (as PackageImage sees it).
bool RowInPackage(const UPDT_PATCH_ENTRY& row);

// The image of a plan row at szPath (nullptr: none): 1 with its size in
// row.datalen; 0 when the package leaves it out, the row then describing the
// partition as it stands; -1 when it is refused (logged, 0x3000 set).
int PlanRowImage(UPDT_PATCH_ENTRY& row, const char* szPath, const FIS_IMAGE_DESC& entry);
// Marks a row whose datalen is known to be written over the partition of
// entry; gives the erase blocks its image needs.
uint64_t PlanRowWrite(UPDT_PATCH_ENTRY& row, const FIS_IMAGE_DESC& entry);

// Write progress "P", 60 + gDoneBytes x 40 / gTotalBytes; an unchanged value
// is not written again.
void WriteProgress();
// Forgets the last value written, so that the next one is written.
void ResetProgress();

// The fixed-block flash: "/dev/mtd" followed by the row number, and the
// units that hold cb bytes (rounded up).
std::string MSysDevice(int row);
uint32_t MSysUnits(uint64_t cb);
// The command line that copies source onto row's partition (for the log),
// and the copy itself: dd in 16384-byte blocks, its words apart, no shell.
std::string MSysCommand(const std::string& source, int row);
bool MSysWriteRow(const std::string& source, int row);
// A row's source, when it is a regular file no larger than cbPartition
// (exactly cbPartition with bExact); else false, logged.
bool MSysSourceFits(const std::string& source, uint64_t cbPartition, bool bExact,
                    const kivo::LogSite& site);

}  // namespace updt::flash
