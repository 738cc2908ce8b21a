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
    if (argv.empty() || !szOutFile) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<char*> args;
    std::string path;
    try {
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (const char* p = std::getenv("PATH"))
            path = std::string("PATH=") + p;
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    char* envp[2] = {path.empty() ? nullptr : path.data(), nullptr};
    const bool search = argv[0].find('/') == std::string::npos;
    ChildWaitScope scope;
    const pid_t pid = ::fork();
    if (pid < 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    if (pid == 0) {
        NullStdio();
        const int fd = ::open(szOutFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (fd > 2)
                ::close(fd);
        }
        KVLIBCFileLockCloseAll();
        ::signal(SIGPIPE, SIG_DFL);
        if (search)
            ::execvpe(args[0], args.data(), envp);
        else
            ::execve(args[0], args.data(), envp);
        ::_exit(255);
    }
    const int st = WaitExitStatus(pid, -1);
    if (st == -1)
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return st;
}

}  // namespace kivo
