/*
 * Sets the archive flag on a file through an fcntl, silently passing over a null path or one that
 * cannot be opened.
 */
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "platform_dosattr.h"

extern "C" void EAISetArchive(const char *szPath)
{
    if (!szPath)
        return;
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer.
    const int fd = open(szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    PlatformDosAttrFcntl(fd, PLATFORM_F_SETSMB_ARCHIVE);
    close(fd);
}
