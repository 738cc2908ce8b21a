/*
 * Tells whether a path is an AppleDouble companion that still has its main file. The name, the
 * content and the main file are tested in that order, and -2, -3 or -4 says which test failed
 * first; 0 means all held.
 */
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::ea;

extern "C" int KIVOEACheckADFile(const char *szPath)
{
    if (!szPath || !*szPath) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string p(szPath);
    const size_t slash = p.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (base.rfind("._", 0) != 0)
        return -2;
    // A symbolic link is not followed: the open fails and the answer is -3.
    const int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    unsigned char magic[4];
    // The bytes are compared only after all four were read, so a shorter file fails without magic
    // being used unset.
    const bool ad = fd >= 0 && PreadAll(fd, magic, 4, 0) && Get32(magic) == kAppleDoubleMagic;
    if (fd >= 0)
        close(fd);
    if (!ad)
        return -3;
    struct stat st;
    // For "/a/._b" this looks for "/a/b". A link counts as present even if its target is gone.
    if (lstat((dir + base.substr(2)).c_str(), &st) != 0)
        return -4;
    return 0;
}
