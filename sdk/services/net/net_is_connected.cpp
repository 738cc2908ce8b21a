/*
 * Tests whether a TCP port on a host accepts a connection. The addresses from getaddrinfo are
 * tried in turn, and if none connects, those found by NmbLookup follow; the first success ends the
 * search. Both paths go through TryConnect, which applies the time limit to a single attempt, so a
 * host with several addresses can take several times timeoutSec.
 */
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_net.h"

namespace {

struct ConnectedAddrInfoFree {
    void operator()(struct addrinfo *p) const { freeaddrinfo(p); }
};

// One connection attempt within the time limit. A connection that completes
// late gets one zero byte, so that the peer sees who knocked.
bool TryConnect(int family, int type, int protocol, const struct sockaddr *sa, socklen_t len,
                int timeoutSec)
{
    kivo::UniqueFd sock(socket(family, type | SOCK_CLOEXEC, protocol));
    if (!sock)
        return false;
    const int fl = fcntl(sock.get(), F_GETFL);
    // Without O_NONBLOCK, connect would block for the system's own timeout and ignore timeoutSec.
    if (fl < 0 || fcntl(sock.get(), F_SETFL, fl | O_NONBLOCK) != 0)
        return false;
    if (connect(sock.get(), sa, len) == 0)
        return true;
    // EINPROGRESS means the attempt goes on in the background; other errors are final.
    if (errno != EINPROGRESS)
        return false;
    // poll, not select: the descriptor may lie above FD_SETSIZE.
    struct pollfd p {};
    p.fd = sock.get();
    p.events = POLLIN | POLLOUT;
    // A timeout of zero or less polls once without waiting. A signal restarts the wait with the
    // full time.
    int n;
    do
        n = poll(&p, 1, timeoutSec > 0 ? timeoutSec * 1000 : 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0 || !(p.revents & (POLLIN | POLLOUT)))
        return false;
    // A refused connection also makes the socket ready, so SO_ERROR has to tell success from
    // failure.
    int err = 0;
    socklen_t errLen = sizeof err;
    if (getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0)
        return false;
    // A peer that reset the connection must not end the caller with SIGPIPE.
    const char zero = 0;
    send(sock.get(), &zero, 1, MSG_NOSIGNAL);
    return true;
}

}  // namespace

extern "C" int KIVONetIsConnected(const char *szHost, int port, int timeoutSec)
{
    if (!szHost) {
        KIVO_LOG(LOG_ERR, "bad parameter, szHost is NULL");
        return 0;
    }
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(szHost, service, &hints, &res) == 0) {
        // The owner frees the whole list, also on the early return.
        std::unique_ptr<struct addrinfo, ConnectedAddrInfoFree> owner(res);
        for (const struct addrinfo *ai = res; ai; ai = ai->ai_next) {
            if (TryConnect(ai->ai_family, ai->ai_socktype, ai->ai_protocol, ai->ai_addr,
                           ai->ai_addrlen, timeoutSec))
                return 1;
        }
    }
    bool connected = false;
    kivo::net::NmbLookup(szHost, [&](const char *addr) {
        struct sockaddr_in sin {};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(port));
        // An answer that is not an IPv4 address is skipped; true asks for the next one.
        if (inet_pton(AF_INET, addr, &sin.sin_addr) != 1)
            return true;
        connected = TryConnect(AF_INET, SOCK_STREAM, 0, reinterpret_cast<struct sockaddr *>(&sin),
                               sizeof sin, timeoutSec);
        // Stops the lookup once a connection is made.
        return !connected;
    });
    return connected ? 1 : 0;
}
