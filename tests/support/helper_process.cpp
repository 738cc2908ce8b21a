#include "helper_process.h"

#include "devroot.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kivo::test {

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& logFile)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    setsid();
    int null = open("/dev/null", O_RDWR);
    int out = logFile.empty() ? null : open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

pid_t StartNamedHelper(const std::string& argv0, const std::string& hupRecord)
{
    // bash keeps argv0 as the first word of its command line; `wait` returns
    // at once when a trapped signal arrives.
    const std::string script = "trap 'echo HUP >> " + hupRecord +
                               "' HUP; trap 'kill $s 2>/dev/null; exit 0' TERM; : > " + hupRecord +
                               ".ready; while :; do sleep 60 & s=$!; wait $s; done";
    const std::string ready = hupRecord + ".ready";
    unlink(ready.c_str());
    pid_t pid = fork();
    if (pid > 0) {
        // Signalled before its traps are set, it would just end.
        WaitUntil([&] { return access(ready.c_str(), F_OK) == 0; });
        return pid;
    }
    if (pid < 0)
        return pid;
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    char* const args[] = {const_cast<char*>(argv0.c_str()), const_cast<char*>("-c"),
                          const_cast<char*>(script.c_str()), nullptr};
    execv("/bin/bash", args);
    _exit(127);
}

void StopProgram(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    bool reaped = false;
    for (int i = 0; i < 100 && !reaped; ++i) {
        int st;
        pid_t r = waitpid(pid, &st, WNOHANG);
        reaped = r == pid || (r < 0 && errno == ECHILD);
        if (!reaped)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    if (!reaped)
        waitpid(pid, nullptr, 0);
    // A kill only starts the end: a child the program had just forked still
    // bears its name until it has gone, and the next lookup by that name
    // must not meet it. Its orphans are reaped by the namespace's first process.
    WaitUntil([pid] { return kill(-pid, 0) != 0 && errno == ESRCH; });
}

NamedHelper::NamedHelper(const std::string& argv0, const std::string& name, const char* pidFile)
    : record("/tmp/" + name + ".hup")
{
    RemoveAll(record);
    pid = StartNamedHelper(argv0, record);
    if (pidFile)
        WriteFile(pidFile, std::to_string(pid) + "\n");
}

size_t NamedHelper::Hups(size_t want) const
{
    WaitUntil([&] { return ReadFile(record).size() / 4 >= want; });
    return ReadFile(record).size() / 4;
}

HoldingChild::HoldingChild(const std::function<char()>& take, const std::function<void()>& give, int holdMs)
    : holdMs_(holdMs)
{
    int go[2], ready[2];
    if (pipe(go) != 0)
        return;
    if (pipe(ready) != 0) {
        close(go[0]);
        close(go[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(go[1]);
        close(ready[0]);
        char c = take();
        (void)!write(ready[1], &c, 1);
        if (holdMs >= 0)
            usleep(static_cast<useconds_t>(holdMs) * 1000);
        else
            (void)!read(go[0], &c, 1);
        if (give)
            give();
        _exit(0);
    }
    close(go[0]);
    close(ready[1]);
    if (pid_ < 0) {
        close(go[1]);
        close(ready[0]);
        return;
    }
    go_ = go[1];
    if (read(ready[0], &answer_, 1) != 1)
        answer_ = 0;
    close(ready[0]);
}

void HoldingChild::Release()
{
    if (go_ >= 0) {
        // A byte, not the close alone: children forked since hold the pipe
        // too. A child on a timer reads nothing, and may be gone.
        if (holdMs_ < 0)
            (void)!write(go_, "x", 1);
        close(go_);
        go_ = -1;
    }
    Reap();
}

void HoldingChild::Kill()
{
    if (pid_ > 0)
        kill(pid_, SIGKILL);
    Reap();
    // No byte: the pipe has no reader left, and a write would raise SIGPIPE.
    if (go_ >= 0) {
        close(go_);
        go_ = -1;
    }
}

void HoldingChild::Reap()
{
    if (pid_ > 0) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

}  // namespace kivo::test
