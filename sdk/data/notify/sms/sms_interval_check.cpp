#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_notify.h"

namespace {

constexpr int kSmsLockRetries = 150;

bool LockRetrying(int fd)
{
    for (int i = 0;; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (i >= kSmsLockRetries)
            return false;
        ::usleep(10000);
    }
}

}  // namespace

// One exclusive lock from the read to the write, so that two senders at the
// same instant cannot both pass. The files live in /tmp, so they are never
// followed through a link and must be root's own.
extern "C" int KIVOSmsIntervalCheck(int intervalOn, int intervalMinutes, int kind)
{
    if (!intervalOn)
        return 0;
    const time_t now = ::time(nullptr);
    const char* path = kind == SMS_INTERVAL_SURVEILLANCE  ? SZF_SMS_LAST_SURVEIL
                       : kind == SMS_INTERVAL_MANAGEMENT ? SZF_SMS_LAST_MANAGE
                                                          : nullptr;
    if (!path)
        return -1;
    kivo::UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0) {
        KIVO_LOG(LOG_ERR, "Failed to open /tmp/LastSmsTime");
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (!LockRetrying(fd.get())) {
        KIVO_LOG(LOG_ERR, "Failed to get last sms time");
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    char text[1024] = {};
    const ssize_t n = ::pread(fd.get(), text, sizeof text - 1, 0);
    if (n < 0) {
        KIVO_LOG(LOG_ERR, "Failed to get last sms time");
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    if (n > 0) {
        const long last = std::strtol(text, nullptr, 10);
        const long elapsed = static_cast<long>(now) - last;
        // A time in the future means the clock was set back: it holds nothing.
        if (elapsed >= 0 && elapsed < static_cast<long>(intervalMinutes) * 60)
            return -1;
    }
    const std::string stamp = std::to_string(static_cast<long>(now));
    if (::ftruncate(fd.get(), 0) != 0 ||
        ::pwrite(fd.get(), stamp.data(), stamp.size(), 0) != static_cast<ssize_t>(stamp.size())) {
        KIVO_LOG(LOG_ERR, "Failed to set last sms time (%d)", static_cast<int>(now));
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
