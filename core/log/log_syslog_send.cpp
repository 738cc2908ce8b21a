/*
 * Sends one event text to the local syslog socket: it prepares severity, time and tag, connects,
 * and lets KIVOLogSyslogSocketWrite build and send the frame. Each call opens its own connection
 * and closes it again.
 */
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOLogSyslogSend(int logClass, int level, const char *szText)
{
    if (!szText) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int severity = KIVOLogSyslogSeverity(level);
    char szTime[1024] = "", szHost[1024] = "", szTag[1024] = "";
    KIVOLogSyslogTimeFormat(time(nullptr), szTime, sizeof szTime);
    if (gethostname(szHost, sizeof szHost) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to get host name.");
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    // The result is not checked: a class without a tag leaves szTag empty and the message still
    // goes out.
    KIVOLogSyslogTagGet(logClass, szTag, sizeof szTag);

    kivo::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        KIVO_LOG(LOG_ERR, "Fail to create socket: %s", strerror(errno));
        KVLIBC_ERR_SET(ERR_SYSTEM_CALL);
        return -1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte less than the array is copied into a zeroed address, so the path stays terminated.
    std::strncpy(addr.sun_path, SZF_KIVO_SYSLOG_SOCKET, sizeof addr.sun_path - 1);
    if (connect(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        KIVO_LOG(LOG_ERR, "Error connecting to target server: %s", strerror(errno));
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // The error state is not set here, because the writer sets it on each of its failures.
    if (KIVOLogSyslogSocketWrite(fd.get(), severity, szTime, szTag, szText) != 0) {
        KIVO_LOG(LOG_ERR, "Fail to write socket");
        return -1;
    }
    shutdown(fd.get(), SHUT_RDWR);
    return fd.close() == 0 ? 0 : -1;
}
