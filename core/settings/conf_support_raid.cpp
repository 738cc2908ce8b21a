/*
 * Runs the get_key_value program through a pipe and takes the first line of its output as the
 * answer; no output reads as 0.
 */
#include <cstdio>
#include <cstring>

#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_settings.h"

extern "C" int KVLIBCConfSupportRaid(void)
{
    static const char cmd[] = "/bin/get_key_value " KVLIB_SZF_KIVOINFO_DEFAULTS " supportraid";
    kivo::UniquePipe p(::popen(cmd, "re"));
    if (!p) {
        KIVO_LOG(LOG_ERR, "Failed to popen cmd = '%s', errno=%m", cmd);
        return 0;
    }
    char answer[8] = {};
    if (!std::fgets(answer, sizeof answer, p.get()))
        return 0;
    // Three characters are compared because fgets keeps the newline after the word.
    return std::strncmp(answer, "yes", 3) == 0 ? 1 : 0;
}
