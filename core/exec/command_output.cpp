/*
 * Runs a program and hands its standard output to the caller line by line. Start forks the child
 * behind a pipe, ReadLine takes lines from it, and Finish drains the rest, reaps the child and
 * gives its exit status. They share the stream, the pid and the SIGCHLD scope, so a running child
 * must be finished before the next one starts; Start does that itself.
 */
#include "kivo_cxx/command.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_lock.h"

namespace kivo {

CommandOutput::CommandOutput() = default;

CommandOutput::~CommandOutput()
{
    Finish();
}

bool CommandOutput::Start(const std::vector<std::string>& argv)
{
    using namespace kivo::core::exec;
    Finish();
    ProgramArgs args;
    if (!MakeProgramArgs(argv, args))
        return false;
    try {
        // In place before the fork, so that even a child that ends at once leaves a status to wait
        // for.
        scope_ = std::make_unique<ChildWaitScope>();
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        errno = e;
        return false;
    }
    if (pid == 0) {
        // NullStdio goes first, as it would overwrite a pipe already placed on 1.
        NullStdio();
        ::dup2(fds[1], 1);
        ExecProgram(args);
    }
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
    if (!out_) {
        ::close(fds[0]);
        ::kill(pid, SIGKILL);
        WaitExitStatus(pid, -1);
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return false;
    }
    pid_ = pid;
    status_ = -1;
    return true;
}

bool CommandOutput::ReadLine(std::string& line)
{
    line.clear();
    if (!out_)
        return false;
    int c;
    while ((c = std::fgetc(out_)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    // A last line without '\n' still counts; false means that nothing was left to read.
    return !line.empty();
}

int CommandOutput::Finish()
{
    if (out_) {
        char buf[4096];
        // Closing early could end a child that is still writing with SIGPIPE, and its status would
        // be lost.
        while (std::fread(buf, 1, sizeof buf, out_) > 0) {
        }
        std::fclose(out_);
        out_ = nullptr;
    }
    if (pid_ > 0) {
        status_ = core::exec::WaitExitStatus(pid_, -1);
        pid_ = -1;
    }
    scope_.reset();
    return status_;
}

}  // namespace kivo
