#include "syslog_capture.h"

#include <chrono>
#include <cstring>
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
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            continue;
        std::string line(buf, static_cast<size_t>(n));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\0'))
            line.pop_back();
        std::lock_guard<std::mutex> g(mu_);
        if (line.compare(0, kSyncMark.size(), kSyncMark) == 0) {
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
    seenCv_.wait_for(lk, std::chrono::seconds(5), [&] { return seen_ >= seq; });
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

}  // namespace kivo::test
