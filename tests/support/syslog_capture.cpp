/*
 * Collects syslog traffic for tests through two Unix sockets, each read by a background thread
 * that stores what it receives in a vector under a mutex. On the datagram side one message becomes
 * one line, and a reader first sends a numbered mark through the same socket and waits, up to a
 * limit, until the thread has met it. On the stream side clients are taken in turn, and each one's
 * bytes are cut into frames once it has finished sending. Start must have succeeded before either
 * side has anything to give.
 */
#include "syslog_capture.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kivo::test {
namespace {

// A datagram of the capture itself: the queue is one, so once the thread
// sees it, every line sent before it has been taken in.
constexpr std::string_view kSyncMark = "\x01kivo-test-sync ";

}  // namespace

SyslogCapture& SyslogCapture::Instance()
{
    static SyslogCapture* c = new SyslogCapture;  // lives until exit; its thread never joins
    return *c;
}

bool SyslogCapture::Start(const std::string& path)
{
    // Sync sends its marks to this same path, so it is kept before the thread starts.
    path_ = path;
    ::unlink(path.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return false;
    thread_ = std::thread([this] { Loop(); });
    thread_.detach();
    return true;
}

void SyslogCapture::Loop()
{
    char buf[8192];
    for (;;) {
        // A datagram arrives whole in one recv; whatever exceeds the 8192 bytes is dropped by the
        // kernel.
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            continue;
        std::string line(buf, static_cast<size_t>(n));
        // Senders may end a message with a newline, a NUL or both: "msg\n\0" is stored as "msg".
        while (!line.empty() && (line.back() == '\n' || line.back() == '\0'))
            line.pop_back();
        std::lock_guard<std::mutex> g(mu_);
        if (line.compare(0, kSyncMark.size(), kSyncMark) == 0) {
            // The digits after the mark are the number Sync gave it, so a mark ending in 3 sets
            // seen_ to 3 and is not stored as a line.
            seen_ = std::stoull(line.substr(kSyncMark.size()));
            seenCv_.notify_all();
            continue;
        }
        lines_.push_back(std::move(line));
    }
}

void SyslogCapture::Sync()
{
    uint64_t seq;
    {
        std::lock_guard<std::mutex> g(mu_);
        if (fd_ < 0)
            return;
        // The lock is released before sending: with a full queue sendto can block, and Loop needs
        // mu_ to drain it.
        seq = ++sent_;
    }
    const int c = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (c < 0)
        return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    const std::string mark = std::string(kSyncMark) + std::to_string(seq);
    const bool sent = ::sendto(c, mark.data(), mark.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                               sizeof addr) == static_cast<ssize_t>(mark.size());
    ::close(c);
    if (!sent)
        return;
    std::unique_lock<std::mutex> lk(mu_);
    // The predicate is checked under the lock, so a mark taken in before the wait began is not
    // missed. After 30 seconds the wait gives up silently and the caller carries on with the lines
    // there are.
    seenCv_.wait_for(lk, std::chrono::seconds(30), [&] { return seen_ >= seq; });
}

std::vector<std::string> SyslogCapture::Lines()
{
    Sync();
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
}

void SyslogCapture::Clear()
{
    Sync();
    std::lock_guard<std::mutex> g(mu_);
    lines_.clear();
}

SyslogStreamListener::~SyslogStreamListener()
{
    // The byte wakes Loop out of its poll. The descriptors are closed only after the join, since
    // the thread uses them until then; a client still connected holds the join up until it
    // finishes.
    if (thread_.joinable()) {
        char c = 0;
        (void)!::write(stop_[1], &c, 1);
        thread_.join();
    }
    for (int fd : {fd_, stop_[0], stop_[1]})
        if (fd >= 0)
            ::close(fd);
    if (fd_ >= 0)
        ::unlink(path_.c_str());
}

bool SyslogStreamListener::Start()
{
    ::unlink(path_.c_str());
    if (::pipe2(stop_, O_CLOEXEC) != 0)
        return false;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
        return false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void SyslogStreamListener::Loop()
{
    // One client at a time, read to its end: the forwarder connects, sends
    // one message and shuts the connection down.
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        // The stop pipe is looked at before the socket, so a stop wins over waiting clients. An
        // interrupted poll reports neither and polls again.
        if (p[1].revents)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        std::string data;
        char buf[4096];
        for (ssize_t n; (n = ::read(c, buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            data.append(buf, static_cast<size_t>(n));
        }
        ::close(c);
        std::lock_guard<std::mutex> g(mu_);
        // 2500 bytes at a frame size of 1024 give frames of 1024, 1024 and 452. The size must be
        // above zero for the loop to advance, and a client that sent nothing adds no frame.
        for (size_t at = 0; at < data.size(); at += frameSize_)
            frames_.push_back(data.substr(at, frameSize_));
        cv_.notify_all();
    }
}

std::vector<std::string> SyslogStreamListener::Frames()
{
    std::lock_guard<std::mutex> g(mu_);
    return frames_;
}

std::vector<std::string> SyslogStreamListener::WaitFrames(size_t n, int ms)
{
    std::unique_lock<std::mutex> g(mu_);
    // On a timeout the result holds fewer than n frames, so callers check its size.
    cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return frames_.size() >= n; });
    return frames_;
}

}  // namespace kivo::test
