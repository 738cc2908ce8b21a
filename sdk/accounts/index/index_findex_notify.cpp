/*
 * Sends one operation on a share over a Unix socket and waits for a four-byte reply. Each call
 * makes its own connection, and a negative reply is answered with -1 just like a failed step.
 */
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

extern "C" int KIVOIndexFindexNotify(const char *szShareName, int op)
{
    if (!INDEXISupportFileIndex()) {
        KVLIBC_ERR_SET(ERR_FINDEX_UNSUPPORTED);
        return -1;
    }
    if (!szShareName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the zeroed field holds keeps the path terminated.
    std::strncpy(addr.sun_path, SZF_FINDEX_SOCKET, sizeof addr.sun_path - 1);
    if (!fd || connect(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // The operation in the host's byte order, then the name.
    unsigned char msg[KIVO_FINDEX_MSG_SIZE] = {};
    const int32_t word = op;
    std::memcpy(msg, &word, sizeof word);
    // The name starts after the 4-byte operation. Shorter names are padded with zeros, longer ones
    // are cut at 492 bytes.
    std::strncpy(reinterpret_cast<char *>(msg) + 4, szShareName, 492);
    if (write(fd.get(), msg, sizeof msg) != static_cast<ssize_t>(sizeof msg)) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    int32_t reply = 0;
    size_t got = 0;
    // A stream may deliver the reply in pieces. A close or an error before all four bytes arrive
    // counts as a failure.
    while (got < sizeof reply) {
        const ssize_t n = read(fd.get(), reinterpret_cast<char *>(&reply) + got, sizeof reply - got);
        if (n <= 0) {
            KVLIBC_ERR_SET(ERR_READ_FAILED);
            return -1;
        }
        got += static_cast<size_t>(n);
    }
    return reply < 0 ? -1 : 0;
}
