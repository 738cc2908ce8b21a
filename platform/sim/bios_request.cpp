/*
 * Answers two board requests from a text file at the device path. PlatformBiosOpen supplies the
 * descriptor, and PlatformBiosRequest scans the file for the first matching line.
 */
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
    if ((request != PLATFORM_BIOS_REQ_COMMAND && request != PLATFORM_BIOS_REQ_NFS_SHARE_MAP) || !arg) {
        errno = ENOTTY;
        return -1;
    }
    // fclose also closes the descriptor it wraps, so the stream gets a duplicate and the caller's
    // fd stays open.
    const int copy = dup(fd);
    if (copy < 0)
        return -1;
    FILE *f = fdopen(copy, "r");
    if (!f) {
        close(copy);
        return -1;
    }
    // The duplicate shares its offset with fd; without this a second request would start where the
    // last one stopped reading.
    rewind(f);
    // A command the file does not answer leaves the value as it was.
    int command, value;
    char line[128];
    while (fgets(line, sizeof line, f)) {
        if (request == PLATFORM_BIOS_REQ_NFS_SHARE_MAP) {
            if (sscanf(line, "sharemap %d", &value) == 1) {
                *static_cast<int *>(arg) = value;
                break;
            }
            continue;
        }
        auto *cmd = static_cast<PLATFORMBIOSCMD *>(arg);
        if (sscanf(line, "%d %d", &command, &value) == 2 && command == cmd->command) {
            cmd->value = value;
            break;
        }
    }
    fclose(f);
    return 0;
}
