#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_user.h"

namespace {

void SetZoneFromFile()
{
    char buf[129];
    ssize_t n = -1;
    kivo::UniqueFd fd(open(SZF_TZ, O_RDONLY | O_CLOEXEC));
    if (fd)
        n = read(fd.get(), buf, 128);
    if (n <= 0 || buf[n - 1] != '\n') {
        KIVO_LOG(LOG_ERR, "Failed to set environment variable: TZ");
        return;
    }
    buf[n - 1] = '\0';
    setenv("TZ", buf, 1);
    tzset();
}

}  // namespace

extern "C" int KIVOUserCheckExpired(int expireDay)
{
    const time_t now = time(nullptr);
    if (expireDay < 0)
        return 0;
    if (expireDay > 3000000)  // beyond what the calendar arithmetic can hold
        return 0;
    SetZoneFromFile();
    // Local midnight at the end of the expiry day, in the daylight-saving
    // state of that night rather than of now.
    struct tm end {};
    end.tm_year = 70;
    end.tm_mon = 0;
    end.tm_mday = expireDay + 2;
    end.tm_isdst = -1;
    const time_t limit = mktime(&end);
    if (limit == static_cast<time_t>(-1))
        return 0;
    return now >= limit ? 1 : 0;
}
