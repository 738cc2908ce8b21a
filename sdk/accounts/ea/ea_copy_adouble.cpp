/*
 * Entry point for copying AppleDouble side files. Names are checked first in the modes that need
 * it, and the plain copy modes go straight to CopyFile. Otherwise the version in the source's
 * header picks EACopyAdoubleV1 or EACopyAdoubleV2, which open the source again by its path.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"

using namespace kivo::ea;

namespace {

// The names a FAT or NTFS volume cannot hold, and the Mac folder icon.
int CheckTargetName(const char *szDst)
{
    const char *base = std::strrchr(szDst, '/');
    base = base ? base + 1 : szDst;
    const char *name = std::strncmp(base, "._", 2) == 0 ? base + 2 : base;
    // Tested on the name without "._", so "Icon\r" and "._Icon\r" both give -32. It has to come
    // before the character test, which would answer -33 because of the '\r'.
    if (strcasecmp(name, "Icon\r") == 0)
        return -32;
    if (std::strpbrk(base, "\\/:*?\"><|\r\n"))
        return -33;
    return 0;
}

}  // namespace

extern "C" int EACopyAdouble(const char *szSrc, const char *szDst, int mode)
{
    // The range test relies on KIVO_EA_AD_TO_COMPANION being the lowest mode and
    // KIVO_EA_AD_COPY_CHECKED the highest; a new mode must lie between them.
    if (!szSrc || !szDst || mode < KIVO_EA_AD_TO_COMPANION || mode > KIVO_EA_AD_COPY_CHECKED)
        return -1;
    if (mode == KIVO_EA_AD_TO_COMPANION || mode == KIVO_EA_AD_COPY_CHECKED)
        if (const int bad = CheckTargetName(szDst))
            return bad;
    if (mode == KIVO_EA_AD_COPY || mode == KIVO_EA_AD_COPY_CHECKED)
        return CopyFile(szSrc, szDst) == 0 ? 0 : -1;
    kivo::UniqueFd in(open(szSrc, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) {
        // A missing source counts as nothing to copy: the result is 0 and the target is not
        // touched. The same goes for an empty source below.
        if (errno == ENOENT)
            return 0;
        KIVO_LOG(LOG_ERR, "failed to open %s, reason=%s.\n", szSrc, std::strerror(errno));
        return -2;
    }
    struct stat st;
    if (fstat(in.get(), &st) != 0)
        return -2;
    if (st.st_size == 0)
        return 0;
    unsigned char h[26];
    if (!PreadAll(in.get(), h, sizeof h, 0)) {
        KIVO_LOG(LOG_ERR, "failed to read %s, reason=%s.\n", szSrc, std::strerror(errno));
        return errno == EIO ? -13 : -5;
    }
    // The version is the 32-bit value at offset 4. Any version but these two gives -1 before a
    // target is made.
    switch (Get32(h + 4)) {
    case 0x00010000:
        return EACopyAdoubleV1(szSrc, szDst, mode);
    case kVersion2:
        return EACopyAdoubleV2(szSrc, szDst, mode);
    default:
        return -1;
    }
}
