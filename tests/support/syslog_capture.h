#pragma once

#include <condition_variable>
#include <cstddef>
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

// Stands in for the syslog daemon's stream socket (the remote-forwarding
// input): accepts clients on a Unix stream socket and keeps what each sends,
// cut into frames of frameSize bytes (a short last piece is a frame too).
class SyslogStreamListener {
public:
    explicit SyslogStreamListener(std::string path, size_t frameSize = 1024)
        : path_(std::move(path)), frameSize_(frameSize) {}
    SyslogStreamListener(const SyslogStreamListener&) = delete;
    SyslogStreamListener& operator=(const SyslogStreamListener&) = delete;
    // Stops the thread, closes the socket and removes its path.
    ~SyslogStreamListener();

    bool Start();
    std::vector<std::string> Frames();
    // Waits up to ms for at least n frames; the frames there are then.
    std::vector<std::string> WaitFrames(size_t n, int ms = 30000);

private:
    void Loop();
    std::string path_;
    size_t frameSize_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> frames_;
    std::thread thread_;
};

}  // namespace kivo::test
