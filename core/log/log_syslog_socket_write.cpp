/*
 * Builds a syslog message in a zeroed frame of fixed size and sends the whole frame, padding
 * included, whatever the text's length.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

extern "C" int KIVOLogSyslogSocketWrite(int fd, int severity, const char *szTime,
                                        const char *szTag, const char *szText)
{
    if (fd < 0 || !szTime || !szTag || !szText) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // User facility; the daemon frames on the zero padding.
    constexpr int kFacility = 1;
    char frame[KIVO_LOG_SYSLOG_FRAME] = {};
    // The priority is facility times 8 plus severity, so a warning of severity 4 starts with <12>.
    // Text too long for the frame is cut, leaving the last byte zero.
    snprintf(frame, sizeof frame, "<%i>%s %s %s", kFacility * 8 + severity, szTime, szTag, szText);
    // A stream socket may take only part of the frame, so sending resumes at the first unsent
    // byte.
    for (size_t sent = 0; sent < sizeof frame;) {
        // A daemon that went away must not end the caller with SIGPIPE.
        const ssize_t n = send(fd, frame + sent, sizeof frame - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            KIVO_LOG(LOG_ERR, "Fail to send syslog message to socket: %s", strerror(errno));
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            return -1;
        }
        sent += static_cast<size_t>(n);
    }
    return 0;
}
