// Outside programs whose output is read, run with separate arguments and
// never through a shell, so that a name a caller passes stays one argument
// whatever characters it holds. C++ only; not part of the C interface.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kivo {
namespace core::exec {
class ChildWaitScope;
}

class CommandOutput {
public:
    CommandOutput();
    CommandOutput(const CommandOutput&) = delete;
    CommandOutput& operator=(const CommandOutput&) = delete;
    ~CommandOutput();

    // Starts argv[0] (a path, or a bare name looked up in PATH) with argv.
    // Its standard output comes through a pipe; standard input and error
    // output are "/dev/null", the lock files are closed and only PATH is
    // kept in its environment, as for KVLIBCExec. false when it could not
    // be started (0x2A00 recorded, errno kept).
    bool Start(const std::vector<std::string>& argv);

    // Next line of the output with its line end (the last may have none);
    // false at the end.
    bool ReadLine(std::string& line);

    // Drains the output and waits: the exit status, 255 when the program
    // could not be executed, -1 when it was not started or died of a signal.
    int Finish();

private:
    FILE* out_ = nullptr;
    pid_t pid_ = -1;
    int status_ = -1;
    // Keeps our child waitable from fork to wait, also where SIGCHLD is ignored.
    std::unique_ptr<core::exec::ChildWaitScope> scope_;
};

// Runs argv as CommandOutput does, with its standard output and error output
// on szOutFile (created or truncated, mode 0644) instead of a pipe, and
// waits: the exit status, 255 when it could not be executed, -1 when it
// could not be started (0x2A00) or died of a signal.
int RunToFile(const std::vector<std::string>& argv, const char* szOutFile);

}  // namespace kivo
