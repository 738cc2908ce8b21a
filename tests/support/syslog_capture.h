#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivo::test {

// Receives what the system sends to /dev/log, on a thread of its own so that
// no sender ever blocks on a full socket. Lines and Clear first wait until
// the thread has taken in every line sent before them.
class SyslogCapture {
public:
    static SyslogCapture& Instance();
    bool Start(const std::string& socketPath);
    std::vector<std::string> Lines();
    void Clear();

private:
    void Loop();
    void Sync();
    int fd_ = -1;
    std::string path_;
    std::mutex mu_;
    std::condition_variable seenCv_;
    std::vector<std::string> lines_;
    uint64_t sent_ = 0;
    uint64_t seen_ = 0;
    std::thread thread_;
};

}  // namespace kivo::test
