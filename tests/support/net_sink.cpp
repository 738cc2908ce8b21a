/*
 * Runs small SMTP and HTTP servers on loopback, each on a thread that takes one connection at a
 * time and hands its descriptor to the sink's handler. A handler reads lines through a buffer kept
 * for the whole connection, stores what arrived under the mutex and signals the condition variable
 * before it sends the final reply. Test threads get copies of the stored items through WaitFor,
 * which takes the same mutex. The thread uses the sink's own members, so Start is the last step of
 * each sink's constructor and Stop the first of its destructor.
 */
#include "net_sink.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <initializer_list>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivo::test {
namespace {

// Returns the listening descriptor, or -1 with *bound untouched. With port 0 the kernel picks the
// port, so the number is read back from the socket instead of being copied from the argument.
int ListenLoopback(int port, int* bound)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The queue of 64 lets clients connect while the thread is busy with another one.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof sin;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    *bound = ntohs(sin.sin_port);
    return fd;
}

// Accepts until the stop pipe is readable.
template <typename F>
void AcceptLoop(int listenFd, int stopFd, F serve)
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Looked at before the listener, so a stop wins over connections that still wait in the
        // queue.
        if (fds[1].revents)
            return;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // Limits each read to ten seconds of silence. Without it a client that keeps its
            // connection open and sends nothing would hold the only thread, and Stop would wait in
            // join for as long.
            timeval tv = {10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            serve(fd);
            ::close(fd);
        }
    }
}

// Reads up to and including the next "\n"; false at the end.
bool ReadLine(int fd, std::string& buffer, std::string& line)
{
    for (;;) {
        const size_t eol = buffer.find('\n');
        if (eol != std::string::npos) {
            // Bytes after the newline stay in buffer for the next call: with "MAIL\r\nRC" the line
            // is "MAIL\r\n" and "RC" remains.
            line = buffer.substr(0, eol + 1);
            buffer.erase(0, eol + 1);
            return true;
        }
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // End of stream, an error and the receive timeout all end here; an unfinished line stays
        // in buffer and is not returned.
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

void Say(int fd, const std::string& text)
{
    (void)!::write(fd, text.data(), text.size());
}

std::string Upper(std::string s)
{
    // The cast matters because toupper is undefined for negative values other than EOF, which a
    // plain char above 127 can be.
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Takes the text from the first open to the last close: "MAIL FROM:<a@b> SIZE=5" gives "a@b". A
// missing or reversed pair gives "", and so does "<>".
std::string Between(const std::string& line, char open, char close)
{
    const size_t a = line.find(open), b = line.rfind(close);
    return a == std::string::npos || b == std::string::npos || b < a ? "" : line.substr(a + 1, b - a - 1);
}

}  // namespace

void LoopbackServer::Start(int port, std::function<void(int fd)> serve)
{
    listen_ = ListenLoopback(port, &port_);
    // On failure no thread starts, and Stop just closes what was opened. port() stays 0 when it
    // was the listening that failed.
    if (listen_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        return;
    thread_ = std::thread([this, serve] { AcceptLoop(listen_, stopPipe_[0], serve); });
}

void LoopbackServer::Stop()
{
    // Stop runs twice for a sink, from its own destructor and from the base's; the second time
    // there is no thread to join.
    if (thread_.joinable()) {
        // The byte is not read by anyone, so the pipe stays readable even if the thread is still
        // inside a handler and polls only later.
        Say(stopPipe_[1], "x");
        thread_.join();
    }
    // Set to -1 after closing, so that the second Stop cannot close a number that has since been
    // given to another file.
    for (int* fd : {&listen_, &stopPipe_[0], &stopPipe_[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

SmtpSink::SmtpSink(int port)
{
    Start(port, [this](int fd) { Session(fd); });
}

SmtpSink::~SmtpSink()
{
    Stop();
}

void SmtpSink::Session(int fd)
{
    std::string buffer, line;
    SinkMail mail;
    Say(fd, "220 sink ESMTP\r\n");
    while (ReadLine(fd, buffer, line)) {
        const std::string verb = Upper(line.substr(0, 4));
        if (verb == "EHLO" || verb == "HELO") {
            // The hyphen in "250-" tells the client that more lines follow; the space in the
            // second line ends the reply.
            Say(fd, "250-sink\r\n250 8BITMIME\r\n");
        } else if (verb == "MAIL") {
            // Starts afresh, so that a second mail in the same session does not inherit the
            // recipients and text of the first.
            mail = {};
            mail.from = Between(line, '<', '>');
            Say(fd, "250 OK\r\n");
        } else if (verb == "RCPT") {
            mail.rcpt.push_back(Between(line, '<', '>'));
            Say(fd, "250 OK\r\n");
        } else if (verb == "DATA") {
            Say(fd, "354 go on\r\n");
            // The lone dot ends the mail and is not stored. SMTP clients double a dot that begins
            // a line, so "..x" is stored as ".x".
            while (ReadLine(fd, buffer, line) && line != ".\r\n" && line != ".\n")
                mail.data += line.compare(0, 2, "..") == 0 ? line.substr(1) : line;
            // Kept before the answer: a client that has its answer finds the mail here.
            {
                std::lock_guard<std::mutex> lock(mu_);
                mails_.push_back(mail);
                cv_.notify_all();
            }
            Say(fd, "250 OK queued\r\n");
        } else if (verb == "QUIT") {
            Say(fd, "221 bye\r\n");
            return;
        } else {
            Say(fd, "250 OK\r\n");
        }
    }
}

std::vector<SinkMail> SmtpSink::WaitFor(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mu_);
    // Running out of time is no error: the caller gets fewer than n items and has to check the
    // size itself. Items already there count at once, so there is no wait for a mail that came
    // earlier.
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mails_.size() >= n; });
    return mails_;
}

void SmtpSink::Clear()
{
    std::lock_guard<std::mutex> lock(mu_);
    mails_.clear();
}

HttpSink::HttpSink()
{
    // Set before the thread starts, since Serve falls back on this entry for a path that no script
    // fits.
    answers_[""] = {200, "OK\n"};
    Start(0, [this](int fd) { Serve(fd); });
}

HttpSink::~HttpSink()
{
    Stop();
}

void HttpSink::Answer(int status, const std::string& body, const std::string& script)
{
    std::lock_guard<std::mutex> lock(mu_);
    answers_[script] = {status, body};
}

void HttpSink::Serve(int fd)
{
    std::string buffer, line;
    SinkRequest req;
    if (!ReadLine(fd, buffer, line))
        return;
    // "GET /a?b=1 HTTP/1.1" gives the method "GET" and the target "/a?b=1".
    const size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
    req.method = line.substr(0, sp1);
    req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    // Header names are compared in upper case, as HTTP ignores their case. The name with its colon
    // has 15 characters, and stoul skips the blank after it.
    while (ReadLine(fd, buffer, line) && line != "\r\n" && line != "\n")
        if (Upper(line.substr(0, 15)) == "CONTENT-LENGTH:")
            length = std::stoul(line.substr(15));
    // Reading the headers may already have pulled in part of the body, so only the rest is
    // fetched. Without a Content-Length header the body is taken as empty.
    while (buffer.size() < length) {
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    req.body = buffer.substr(0, length);
    std::pair<int, std::string> answer;
    {
        // Kept before the answer: a client that has its answer finds the request here.
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(req);
        cv_.notify_all();
        answer = answers_[""];
        // The query is cut off before matching: "/cgi/send.php?x=1" fits an answer set for
        // "send.php".
        const std::string path = req.target.substr(0, req.target.find('?'));
        // The map is walked in string order and a later match replaces an earlier one, so when
        // several scripts fit the path, the last in that order wins, not the longest.
        for (const auto& [script, a] : answers_)
            if (!script.empty() && path.size() >= script.size() &&
                path.compare(path.size() - script.size(), script.size(), script) == 0)
                answer = a;
    }
    Say(fd, "HTTP/1.1 " + std::to_string(answer.first) + " Sink\r\nContent-Type: text/plain\r\n"
            "Content-Length: " + std::to_string(answer.second.size()) +
            "\r\nConnection: close\r\n\r\n" + answer.second);
}

std::vector<SinkRequest> HttpSink::WaitFor(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
    return requests_;
}

std::vector<SinkRequest> HttpSink::Requests()
{
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

void HttpSink::Clear()
{
    // Forgets only the requests; the answers set through Answer stay.
    std::lock_guard<std::mutex> lock(mu_);
    requests_.clear();
}

}  // namespace kivo::test
