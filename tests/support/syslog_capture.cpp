#include "syslog_capture.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kivo::test {

SyslogCapture& SyslogCapture::Instance()
{
    static SyslogCapture* c = new SyslogCapture;  // lives until exit; its thread never joins
    return *c;
}

bool SyslogCapture::Start(const std::string& path)
{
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
        lines_.push_back(std::move(line));
    }
}

std::vector<std::string> SyslogCapture::Lines()
{
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
}

void SyslogCapture::Clear()
{
    std::lock_guard<std::mutex> g(mu_);
    lines_.clear();
}

}  // namespace kivo::test
