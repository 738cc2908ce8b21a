/*
 * Records chosen system calls of the running process by attaching a forked strace to it. The
 * constructor holds the caller until the kernel reports a tracer, strace ends or ten seconds pass.
 * Stop then ends strace and returns its output file as lines.
 */
#include "syscall_trace.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "devroot.h"

namespace kivo::test {
namespace {

bool Traced()
{
    std::ifstream status("/proc/self/status");
    // "TracerPid:" is 10 characters, so "TracerPid:\t57" leaves "\t57"; stoi skips the tab, and 0
    // means no tracer.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stoi(line.substr(10)) != 0;
    return false;
}

}  // namespace

SyscallTrace::SyscallTrace(const std::string& calls)
{
    static int serial = 0;
    out_ = "/tmp/syscall-trace." + std::to_string(getpid()) + "." + std::to_string(serial++);
    RemoveAll(out_);
    // Taken before the fork, as getpid() in the child would name the child itself.
    const std::string self = std::to_string(getpid());
    const pid_t pid = fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        execlp("strace", "strace", "-qq", "-y", "-e", ("trace=" + calls).c_str(), "-e",
               "signal=none", "-o", out_.c_str(), "-p", self.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; the waitpid below then ends the wait early.
        _exit(127);
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Traced()) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

SyscallTrace::~SyscallTrace()
{
    Stop();
}

std::vector<std::string> SyscallTrace::Stop()
{
    // Covers a failed start and the destructor's call after an explicit Stop.
    if (pid_ <= 0)
        return {};
    kill(pid_, SIGINT);
    int status = 0;
    // The output is complete only once strace has exited, so reap it before reading.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(out_));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    RemoveAll(out_);
    return lines;
}

}  // namespace kivo::test
