// Watches the system calls of this very test process with strace, for what
// a test cannot see in the files afterwards (an fsync, the order of calls).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kivo::test {

class SyscallTrace {
public:
    // Starts tracing the calls named ("fsync,rename"), with descriptors shown
    // as their paths; returns once strace is attached.
    explicit SyscallTrace(const std::string& calls);
    ~SyscallTrace();
    SyscallTrace(const SyscallTrace&) = delete;
    SyscallTrace& operator=(const SyscallTrace&) = delete;

    bool ok() const { return pid_ > 0; }
    // Detaches and gives the calls seen, one line each.
    std::vector<std::string> Stop();

private:
    pid_t pid_ = -1;
    std::string out_;
};

}  // namespace kivo::test
