/*
 * Compares a boot loader image with the flash device by checksum and length. The device is
 * measured first; the image is then copied to a temporary file, padded to the device's length and
 * measured by the same function, so both results have the same form. A result of 1 asks for the
 * image to be treated as different, and -1 reports bad parameters or an unreadable device.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"

namespace {

// Copies the image into the private file; the bytes copied, or -1.
long long CopyInto(const char* szFile, int out)
{
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from hanging on a FIFO.
    kivo::UniqueFd in(::open(szFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in)
        return -1;
    char buf[16384];
    long long total = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buf, sizeof buf);
        // A signal that interrupts the read before any data arrives is no error; the read is
        // simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return total;
        if (!kivo::WriteAll(out, buf, static_cast<size_t>(n)))
            return -1;
        total += n;
    }
}

}  // namespace

extern "C" int UPDTCompareBootLoader(const UPDT_PATCH_ENTRY* pRow, int deviceIndex)
{
    if (!pRow || !pRow->szFile) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szDevice[32];
    std::snprintf(szDevice, sizeof szDevice, "%s%d", "/dev/mtd", deviceIndex);
    char crcDev[16], lenDev[16];
    if (UPDTGetChecksum(szDevice, crcDev, lenDev) != 0)
        return -1;

    // A private file of our own, never a fixed name that another user could
    // have laid a link on.
    char szTemp[] = "/tmp/imgbuff.XXXXXX";
    kivo::UniqueFd tmp(::mkstemp(szTemp));
    if (!tmp) {
        KIVO_LOG(LOG_ERR, "fail to copy Image (%s) to a temp file. WEXITSTATUS()=%d", pRow->szFile,
                 1);
        return 1;
    }
    // Declared once the file exists, so every later return removes it.
    kivo::ScopeExit removeTemp([&] { ::unlink(szTemp); });
    const long long copied = CopyInto(pRow->szFile, tmp.get());
    if (copied < 0) {
        KIVO_LOG(LOG_ERR, "fail to copy Image (%s) to a temp file. WEXITSTATUS()=%d", pRow->szFile,
                 1);
        return 1;
    }
    // Pad with erased flash up to the device's length, as the flash holds it.
    long long want = std::strtoll(lenDev, nullptr, 10);
    std::string pad(16384, '\xFF');
    // For a device of 40000 bytes and an image of 10000, the 30000 missing bytes go out as 16384
    // and then 13616. An image longer than the device gets no padding, and its length then
    // differs.
    for (long long left = want - copied; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(pad.size())));
        if (!kivo::WriteAll(tmp.get(), pad.data(), n))
            return 0;
        left -= static_cast<long long>(n);
    }
    // Closed before the checksum opens the file by name, and checked because a write error may
    // surface only at close.
    if (tmp.close() != 0)
        return 0;
    char crcImg[16], lenImg[16];
    if (UPDTGetChecksum(szTemp, crcImg, lenImg) != 0)
        return 0;
    return std::strcmp(crcDev, crcImg) != 0 || std::strcmp(lenDev, lenImg) != 0 ? 1 : 0;
}
