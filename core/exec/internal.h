// What the process operations share: the child set-up, the SIGCHLD juggling,
// waiting, and the process-list scan.
#pragma once

#include <csignal>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kivo::core::exec {

// Puts "/dev/null" on descriptors 0, 1 and 2 (in a child, after fork).
void NullStdio();

// Starts the standard child without copying this process: "/dev/null" on
// 0-2, no lock files, a session of its own, "/" as working directory, the
// caller's environment, then exec. An exec failure ends the child with
// status 255. 1 with *pid set, -1 (errno set) when no child could be made.
int StartStandardChild(const char* prog, char* const argv[], pid_t* pid);

// The same child started with posix_spawn, envp NULL keeping the caller's
// environment: 1 with *pid set, 0 when the program could not be executed
// (no child is left), -1 when no child could be made.
int SpawnStandardChild(const char* prog, char* const argv[], char* const envp[], pid_t* pid);

// While alive, SIGCHLD has no SA_NOCLDWAIT, so our children can be waited for;
// the action in force before is put back on destruction.
class ChildWaitScope {
public:
    ChildWaitScope();
    ~ChildWaitScope();
    ChildWaitScope(const ChildWaitScope&) = delete;
    ChildWaitScope& operator=(const ChildWaitScope&) = delete;
    // Installs a handler for the scope's duration (empty mask, no flags).
    bool Install(void (*handler)(int));

private:
    struct sigaction old_ {};
    bool changed_ = false;
};

// Blocking wait for pid, repeated on EINTR. The exit status, -1 when the child
// was killed by a signal or waiting failed; ECHILD gives echildResult.
int WaitExitStatus(pid_t pid, int echildResult);
// Exit status of a wait status: the code, or -1 for a signal.
int ExitStatusOf(int waitStatus);

// Pids of the live processes (zombies left out) named `name`: the process name
// (possibly truncated by the kernel), the command's program as written or its
// last path part, or "[name]" for a kernel thread. False when /proc cannot be read.
bool FindProcesses(std::string_view name, std::vector<pid_t>& pids);

// A program's argument vector and PATH-only environment, built before fork
// so that the child only calls exec.
struct ProgramArgs {
    std::vector<char*> argv;
    std::string path;
    char* envp[2] = {nullptr, nullptr};
    bool search = false;  // a bare name, looked up in PATH
};
// false (0x0D00, 0x0200 recorded) for an empty argv or no memory.
bool MakeProgramArgs(const std::vector<std::string>& argv, ProgramArgs& out);
// In the child, after its descriptors are set: no lock files, default
// SIGPIPE, exec; 255 when that fails.
[[noreturn]] void ExecProgram(ProgramArgs& args);

}  // namespace kivo::core::exec
