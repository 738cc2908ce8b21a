#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform_bios.h"

extern "C" int PlatformBiosOpen(void)
{
    return open(PLATFORM_BIOS_DEVICE, O_RDWR | O_CLOEXEC);
}

extern "C" int PlatformBiosRequest(int fd, unsigned long request, void *arg)
{
    if (request != PLATFORM_BIOS_REQ_COMMAND || !arg) {
        errno = ENOTTY;
        return -1;
    }
    auto *cmd = static_cast<PLATFORMBIOSCMD *>(arg);
    const int copy = dup(fd);
    if (copy < 0)
        return -1;
    FILE *f = fdopen(copy, "r");
    if (!f) {
        close(copy);
        return -1;
    }
    rewind(f);
    // A command the file does not answer leaves the value as it was.
    int command, value;
    char line[128];
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "%d %d", &command, &value) == 2 && command == cmd->command) {
            cmd->value = value;
            break;
        }
    fclose(f);
    return 0;
}
