// Fixtures of the notification tests: the device's notification files and
// tool fakes, the deny list's records, and local sinks that stand in for a
// mail server and for the web gateways, on 127.0.0.1 of the test's network.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivo::test {

// A deny-list record as the login services write it (host byte order).
struct DenyRecord {
    uint32_t blockedSince;
    std::string addr;
    bool operator==(const DenyRecord&) const = default;
};
void WriteDenyList(const std::vector<DenyRecord>& records, const std::string& trailing = "");
std::vector<DenyRecord> ReadDenyList();

// The device's notification files: settings without mail or SMS, the "enu"
// templates with the given text, an empty filter file and the recording
// fakes of kivoqelnotify, notification_utils and kivoddnsinfo.
void InstallNotifyDevice(const std::string& templates);
// The SMS settings with a provider whose template is urlTemplate.
void WriteSmsConf(const std::string& urlTemplate, const std::string& extraKivosms = "",
                  const std::string& sepchar = "+");
// Leaves the test process in a network namespace of its own with lo up.
void EnterLoopbackNamespace();

// One SMTP session's mail as the sink took it.
struct SinkMail {
    std::string from;
    std::vector<std::string> rcpt;
    std::string data;  // headers and body, CRLF line ends, without the final dot
};

// A minimal SMTP server on 127.0.0.1:port (0: any free port) in a thread.
class SmtpSink {
public:
    explicit SmtpSink(int port = 0);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;
    int port() const { return port_; }
    // Waits up to the time limit until n mails arrived; the mails so far.
    std::vector<SinkMail> WaitFor(size_t n, int timeoutMs = 5000);
    void Clear();

private:
    void Loop();
    void Session(int fd);
    int listen_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<SinkMail> mails_;
    std::thread thread_;
};

// An HTTP request as the sink took it.
struct SinkRequest {
    std::string method, target, body;
};

// A minimal HTTP server on 127.0.0.1 answering every request with the set
// status and body, in a thread.
class HttpSink {
public:
    HttpSink();
    ~HttpSink();
    HttpSink(const HttpSink&) = delete;
    HttpSink& operator=(const HttpSink&) = delete;
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // The answer to requests whose path ends with `script` ("" for any).
    void Answer(int status, const std::string& body, const std::string& script = "");
    std::vector<SinkRequest> WaitFor(size_t n, int timeoutMs = 5000);
    std::vector<SinkRequest> Requests();
    void Clear();

private:
    void Loop();
    void Serve(int fd);
    int listen_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<SinkRequest> requests_;
    std::map<std::string, std::pair<int, std::string>> answers_;
    std::thread thread_;
};

}  // namespace kivo::test
