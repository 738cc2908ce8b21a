#include "kivo_cxx/run_tool.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo {

namespace {

bool MakePipe(UniqueFd& rd, UniqueFd& wr)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    rd.reset(fds[0]);
    wr.reset(fds[1]);
    return true;
}

}  // namespace

int RunTool(const char* const argv[], const ToolIo& io)
{
    using namespace kivo::core::exec;
    if (!argv || !argv[0]) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string path;
    std::vector<const char*> envp;
    try {
        if (const char* p = std::getenv("PATH")) {
            path = std::string("PATH=") + p;
            envp.push_back(path.c_str());
        }
        for (const char* const* e = io.env; e && *e; ++e)
            envp.push_back(*e);
        envp.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }

    UniqueFd outFile, inRd, inWr, outRd, outWr;
    if (io.szOutFile) {
        outFile.reset(::open(io.szOutFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!outFile) {
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
    }
    if ((io.szStdin && !MakePipe(inRd, inWr)) || (!io.szOutFile && io.pOut && !MakePipe(outRd, outWr))) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }

    ChildWaitScope scope;
    const pid_t pid = ::fork();
    if (pid < 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    if (pid == 0) {
        NullStdio();
        if (inRd)
            ::dup2(inRd.get(), 0);
        const int out = outFile ? outFile.get() : outWr ? outWr.get() : -1;
        if (out >= 0) {
            ::dup2(out, 1);
            if (io.bErrToOut)
                ::dup2(out, 2);
        }
        KVLIBCFileLockCloseAll();
        ::setsid();
        if (::chdir("/") != 0) {
            // Not fatal: the tool runs where the caller was.
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp.data()));
        ::_exit(255);
    }
    inRd.reset();
    outWr.reset();
    outFile.reset();
    if (inWr) {
        // A tool that exits without reading must not kill us with SIGPIPE.
        struct sigaction ign {}, old {};
        ign.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ign, &old);
        kivo::WriteAll(inWr.get(), io.szStdin, std::strlen(io.szStdin));
        inWr.reset();
        ::sigaction(SIGPIPE, &old, nullptr);
    }
    if (outRd) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(outRd.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            try {
                io.pOut->append(buf, static_cast<size_t>(n));
            } catch (const std::bad_alloc&) {
                break;  // the rest is read and dropped by the close below
            }
        }
        outRd.reset();
    }
    const int ret = WaitExitStatus(pid, -1);
    if (ret == -1)
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return ret;
}

}  // namespace kivo
