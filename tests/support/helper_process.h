// Outside programs a test starts and stops itself: daemons it runs for real
// (dnsmasq, nmbd) and stand-ins that carry a daemon's name and record the
// signals they get. Each runs in a session of its own and is ended by its pid.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kivo::test {

// Starts argv[0] (a path) with "/dev/null" on 0-2, or stdout and stderr
// appended to logFile; the pid, -1 when fork failed.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& logFile = "");

// A process whose command line begins with argv0 (so process lookups find
// it under that name) that appends one line "HUP" to hupRecord for every
// SIGHUP it receives, until it is stopped.
pid_t StartNamedHelper(const std::string& argv0, const std::string& hupRecord);

// Ends the program's whole session (SIGTERM, then SIGKILL) and reaps it.
void StopProgram(pid_t pid);

// A named stand-in for the length of a scope, recording to "/tmp/<name>.hup";
// its pid goes to pidFile when one is given.
struct NamedHelper {
    pid_t pid;
    std::string record;
    NamedHelper(const std::string& argv0, const std::string& name, const char* pidFile = nullptr);
    ~NamedHelper() { StopProgram(pid); }
    NamedHelper(const NamedHelper&) = delete;
    NamedHelper& operator=(const NamedHelper&) = delete;
    // SIGHUPs recorded, waiting a little for the traps of the wanted ones to run.
    size_t Hups(size_t want) const;
};

// A forked process that takes something (a lock, a folder) and holds it:
// take runs in the child and its one-byte answer comes back; the child then
// holds until Release() (or, with holdMs >= 0, that many milliseconds) and
// runs give before it exits.
class HoldingChild {
public:
    explicit HoldingChild(const std::function<char()>& take, const std::function<void()>& give = {},
                          int holdMs = -1);
    ~HoldingChild() { Release(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    // What take answered; 0 when the child did not start or said nothing.
    char answer() const { return answer_; }
    // Lets the child go and reaps it.
    void Release();
    // Kills the child instead and reaps it.
    void Kill();

private:
    void Reap();
    pid_t pid_ = -1;
    int go_ = -1;
    int holdMs_ = -1;
    char answer_ = 0;
};

}  // namespace kivo::test
