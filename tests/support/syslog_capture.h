#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivo::test {

// Receives what the system sends to /dev/log, on a thread of its own so that
// no sender ever blocks on a full socket.
class SyslogCapture {
public:
    static SyslogCapture& Instance();
    bool Start(const std::string& socketPath);
    std::vector<std::string> Lines();
    void Clear();

private:
    void Loop();
    int fd_ = -1;
    std::mutex mu_;
    std::vector<std::string> lines_;
    std::thread thread_;
};

}  // namespace kivo::test
