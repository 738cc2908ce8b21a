// Local stand-ins for a mail server and for web gateways, on 127.0.0.1 of
// the caller's network, each served by a thread of its own. Shared by the
// tests and the benchmarks, so without any test framework.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivo::test {

// A listening socket on 127.0.0.1 served one connection at a time by a
// thread, until Stop.
class LoopbackServer {
public:
    int port() const { return port_; }

protected:
    LoopbackServer() = default;
    ~LoopbackServer() { Stop(); }
    // port 0: any free port.
    void Start(int port, std::function<void(int fd)> serve);
    // Derived servers stop first, before their own members go.
    void Stop();

private:
    int listen_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

// One SMTP session's mail as the sink took it.
struct SinkMail {
    std::string from;
    std::vector<std::string> rcpt;
    std::string data;  // headers and body, CRLF line ends, without the final dot
};

// A minimal SMTP server on 127.0.0.1:port (0: any free port) in a thread.
class SmtpSink : public LoopbackServer {
public:
    explicit SmtpSink(int port = 0);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;
    // Waits up to the time limit until n mails arrived; the mails so far.
    std::vector<SinkMail> WaitFor(size_t n, int timeoutMs = 5000);
    void Clear();

private:
    void Session(int fd);
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<SinkMail> mails_;
};

// An HTTP request as the sink took it.
struct SinkRequest {
    std::string method, target, body;
};

// A minimal HTTP server on 127.0.0.1 answering every request with the set
// status and body, in a thread.
class HttpSink : public LoopbackServer {
public:
    HttpSink();
    ~HttpSink();
    HttpSink(const HttpSink&) = delete;
    HttpSink& operator=(const HttpSink&) = delete;
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }
    // The answer to requests whose path ends with `script` ("" for any).
    void Answer(int status, const std::string& body, const std::string& script = "");
    std::vector<SinkRequest> WaitFor(size_t n, int timeoutMs = 5000);
    std::vector<SinkRequest> Requests();
    void Clear();

private:
    void Serve(int fd);
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<SinkRequest> requests_;
    std::map<std::string, std::pair<int, std::string>> answers_;
};

}  // namespace kivo::test
