/*
 * Runs a tool to its end, with optional text on its standard input and its output collected in
 * strings or sent to a file. RunTool builds the environment and the pipes and forks; ExecTool
 * wires the descriptors in the child. The parent closes its copies of the child's ends, feeds the
 * input, drains the outputs and only then waits, since a child blocked on a full pipe would not
 * exit. The result is the exit status, or -1 for a failure or a death by signal.
 */
#include "kivo_cxx/run_tool.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo {

namespace {

// Close-on-exec keeps these ends out of the tool; the copies dup2 makes in ExecTool do not carry
// the flag.
bool MakePipe(UniqueFd& rd, UniqueFd& wr)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    rd.reset(fds[0]);
    wr.reset(fds[1]);
    return true;
}

// Reads both pipes until each is at its end, so that neither stream can
// fill up while the other is waited on.
void DrainToolOutput(UniqueFd& outRd, std::string* pOut, UniqueFd& errRd, std::string* pErr)
{
    char buf[4096];
    // An end that was never opened counts as finished, so a stream nobody asked for is not polled.
    while (outRd || errRd) {
        struct pollfd fds[2];
        int n = 0;
        if (outRd)
            fds[n++] = {outRd.get(), POLLIN, 0};
        if (errRd)
            fds[n++] = {errRd.get(), POLLIN, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // A hang-up sets revents too; the read then returns 0 and that end is closed.
            if (!fds[i].revents)
                continue;
            // The slot number does not tell the streams apart: once outRd is closed, errRd moves
            // to slot 0.
            const bool isOut = outRd && fds[i].fd == outRd.get();
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                (isOut ? outRd : errRd).reset();
                continue;
            }
            try {
                (isOut ? pOut : pErr)->append(buf, static_cast<size_t>(got));
            } catch (const std::bad_alloc&) {
                // the rest is read and dropped
            }
        }
    }
}

// PATH and the caller's further entries, NULL-ended; false when out of memory.
bool ToolEnv(const ToolIo& io, std::string& path, std::vector<const char*>& envp)
{
    try {
        if (const char* p = std::getenv("PATH")) {
            path = std::string("PATH=") + p;
            // envp points into path, so the caller owns both and must keep path unchanged until
            // the exec.
            envp.push_back(path.c_str());
        }
        for (const char* const* e = io.env; e && *e; ++e)
            envp.push_back(*e);
        envp.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// An empty member means that the stream is not wired; the open ones close themselves on each early
// return of RunTool.
struct ToolFds {
    UniqueFd outFile, inRd, inWr, outRd, outWr, errRd, errWr;
};

// In the child: the wired descriptors in place of the standard ones, then the tool.
[[noreturn]] void ExecTool(const char* const argv[], const std::vector<const char*>& envp, const ToolIo& io,
                           const ToolFds& f)
{
    using namespace kivo::core::exec;
    NullStdio();
    if (f.inRd)
        ::dup2(f.inRd.get(), 0);
    // The file wins over the pipe; with neither, output stays on /dev/null.
    const int out = f.outFile ? f.outFile.get() : f.outWr ? f.outWr.get() : -1;
    if (out >= 0) {
        ::dup2(out, 1);
        if (io.bErrToOut)
            ::dup2(out, 2);
    }
    if (f.errWr)
        ::dup2(f.errWr.get(), 2);
    KVLIBCFileLockCloseAll();
    ::setsid();
    if (::chdir("/") != 0) {
        // Not fatal: the tool runs where the caller was.
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp.data()));
    ::_exit(255);
}

void FeedStdin(UniqueFd& inWr, const char* szText)
{
    // A tool that exits without reading must not kill us with SIGPIPE.
    struct sigaction ign {}, old {};
    ign.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ign, &old);
    kivo::WriteAll(inWr.get(), szText, std::strlen(szText));
    // Closing the write end is the tool's end of input; one that reads to the end would otherwise
    // wait forever.
    inWr.reset();
    ::sigaction(SIGPIPE, &old, nullptr);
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
    if (!ToolEnv(io, path, envp)) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }

    ToolFds f;
    if (io.szOutFile) {
        f.outFile.reset(::open(io.szOutFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!f.outFile) {
            KVLIBC_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
    }
    // An output file replaces the pipe for pOut, and bErrToOut the one for pErr, so those strings
    // are then left untouched.
    if ((io.szStdin && !MakePipe(f.inRd, f.inWr)) || (!io.szOutFile && io.pOut && !MakePipe(f.outRd, f.outWr)) ||
        (!io.bErrToOut && io.pErr && !MakePipe(f.errRd, f.errWr))) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }

    ChildWaitScope scope;
    const pid_t pid = ::fork();
    if (pid < 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    if (pid == 0)
        ExecTool(argv, envp, io, f);
    // As long as the parent held a write end itself, DrainToolOutput would not see the end of that
    // pipe.
    f.inRd.reset();
    f.outWr.reset();
    f.errWr.reset();
    f.outFile.reset();
    if (f.inWr)
        FeedStdin(f.inWr, io.szStdin);
    DrainToolOutput(f.outRd, io.pOut, f.errRd, io.pErr);
    const int ret = WaitExitStatus(pid, -1);
    if (ret == -1)
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
    return ret;
}

}  // namespace kivo
