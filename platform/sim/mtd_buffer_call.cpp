/*
 * Answers the simulated MTD buffer system call from a text file named after the call's number. Its
 * first word is an errno name or number; without the file, or with an empty one, the call fails
 * with ENOSYS.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform_sys.h"

namespace {

// The configured answer of system call `nr`: 0, or an errno value.
int ConfiguredAnswer(int nr)
{
    const std::string path = std::string(PLATFORM_SIM_SYSCALL_DIR) + std::to_string(nr);
    FILE *f = fopen(path.c_str(), "re");
    if (!f)
        return ENOSYS;
    char line[64] = {};
    const bool ok = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!ok)
        return ENOSYS;
    line[strcspn(line, " \t\r\n")] = '\0';
    static const struct {
        const char *name;
        int value;
    } kNames[] = {{"ENOSYS", ENOSYS}, {"ENOMEM", ENOMEM}, {"EBUSY", EBUSY},
                  {"EINVAL", EINVAL}, {"EPERM", EPERM},   {"EIO", EIO}};
    for (const auto &n : kNames)
        if (strcmp(line, n.name) == 0)
            return n.value;
    // Text matching no name is read as a number, so "12" becomes errno 12 and "0" means success.
    return atoi(line);
}

}  // namespace

extern "C" int PlatformMtdBufferCall(int alloc)
{
    (void)alloc;
    const int answer = ConfiguredAnswer(PLATFORM_SYS_MTD_BUFFER);
    if (answer == 0)
        return 0;
    errno = answer;
    return -1;
}
