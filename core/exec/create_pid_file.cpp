#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "kvlib_exec.h"

extern "C" int KVLIBCCreatePidFile(const char *szFile)
{
    if (!szFile)
        return -1;
    // Pid files live in shared run folders: never write through a planted link.
    kivo::UniqueFd fd(::open(szFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd)
        return -1;
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%u\n", static_cast<unsigned>(::getpid()));
    if (::write(fd.get(), buf, static_cast<size_t>(n)) != n)
        return -1;
    return fd.close() == 0 ? 0 : -1;
}
