/*
 * Runs a program with its standard output and error sent to a file and returns its exit status, or
 * -1. Arguments and environment are built before the fork, so the child only sets its descriptors
 * and calls exec.
 */
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/command.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo {

int RunToFile(const std::vector<std::string>& argv, const char* szOutFile)
{
    using namespace kivo::core::exec;
    ProgramArgs args;
    if (!szOutFile) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!MakeProgramArgs(argv, args))
        return -1;
    ChildWaitScope scope;
    const pid_t pid = ::fork();
    if (pid < 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    if (pid == 0) {
        NullStdio();
        // Opened in the child: if this fails, the program still runs, with its output going to
        // /dev/null.
        const int fd = ::open(szOutFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (fd > 2)
                ::close(fd);
        }
        ExecProgram(args);
    }
    const int st = WaitExitStatus(pid, -1);
    if (st == -1)
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return st;
}

}  // namespace kivo
