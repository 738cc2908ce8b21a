// Writing side files in folders users can write: a temporary name of its
// own, no link followed, then one rename.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"

namespace kivo::ea {

// Turns errno into the module's result code, so it must be called right after the failed call. A
// full disk is reported as -9 for writes only; what has no code of its own becomes -5.
int IoCode(bool bWrite)
{
    if (errno == EIO)
        return -13;
    if (bWrite && errno == ENOSPC)
        return -9;
    return -5;
}

// Has fill write a temporary file beside szDst, then renames it over the target. Being in the same
// folder keeps the rename within one file system, so readers see the old file or the whole new
// one. Each step runs only while r is 0, and on failure the temporary file is deleted and szDst
// stays as it was.
int WriteThroughTemp(const char* szDst, int (*fill)(int fd, void* ctx), void* ctx)
{
    std::string tmp = std::string(szDst) + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return -2;
    kivo::UniqueFd owner(fd);
    int r = fill(fd, ctx);
    // mkostemp creates the file for its owner alone, so the mode is widened here, and fchmod is
    // not narrowed by the umask.
    if (r == 0 && ::fchmod(fd, 0777) != 0)
        r = errno == EIO ? -13 : -14;
    // Closed by hand, not left to the destructor, because some write errors show up only at close
    // and must stop the rename.
    if (r == 0 && owner.close() != 0)
        r = IoCode(true);
    if (r == 0 && ::rename(tmp.c_str(), szDst) != 0)
        r = -5;
    if (r != 0)
        ::unlink(tmp.c_str());
    return r;
}

namespace {

struct Source {
    int fd;
};

int CopyAll(int out, void* ctx)
{
    const int in = static_cast<Source*>(ctx)->fd;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0)
            return IoCode(false);
        if (n == 0)
            return 0;
        // write may take fewer bytes than asked, so the rest of the block is offered again from
        // where it stopped.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w <= 0)
                return IoCode(true);
            done += w;
        }
    }
}

}  // namespace

int CopyFile(const char* szSrc, const char* szDst)
{
    kivo::UniqueFd in(::open(szSrc, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A missing source is success and leaves the target alone; a symbolic link as source fails
    // with -2.
    if (!in)
        return errno == ENOENT ? 0 : -2;
    Source s{in.get()};
    return WriteThroughTemp(szDst, CopyAll, &s);
}

}  // namespace kivo::ea
