#include <array>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

namespace kivo::core::lock {
namespace {

struct Idle {
    std::array<FILE*, KVLIB_LOCK_TABLE_SIZE> files{};
    pid_t pid = 0;
};
Idle g_idle;

size_t IndexOf(const KVLIBFILELOCK* e)
{
    return static_cast<size_t>(e - Table());
}

// Still root's own 0600 lock file with a name: the one its name opens, as
// only root's lock calls make, replace or remove files in the folder.
bool StillInPlace(FILE* fp)
{
    struct stat st;
    return ::fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 077) == 0 &&
           st.st_nlink > 0;
}

}  // namespace

FILE* TakeIdle(const KVLIBFILELOCK* e)
{
    FILE*& slot = g_idle.files[IndexOf(e)];
    FILE* fp = slot;
    slot = nullptr;
    if (!fp)
        return nullptr;
    if (g_idle.pid == ::getpid() && StillInPlace(fp))
        return fp;
    std::fclose(fp);
    return nullptr;
}

void KeepIdle(const KVLIBFILELOCK* e, FILE* fp)
{
    const pid_t pid = ::getpid();
    if (g_idle.pid != pid) {
        DropIdle();  // a parent's copies
        g_idle.pid = pid;
    }
    FILE*& slot = g_idle.files[IndexOf(e)];
    if (slot)
        std::fclose(fp);
    else
        slot = fp;
}

void DropIdle()
{
    for (FILE*& fp : g_idle.files) {
        if (fp)
            std::fclose(fp);
        fp = nullptr;
    }
}

}  // namespace kivo::core::lock
