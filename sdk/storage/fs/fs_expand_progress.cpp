/*
 * Reports how far a running resize2fs has got, read from a progress file in /tmp named after the
 * device. The caller is blocked between attempts, one second at a time.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_fs.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

using namespace kivo::storage;

namespace {

// false for a file that cannot be opened or holds a negative value.
bool ReadPercent(const std::string &file, float *pPercent)
{
    kivo::UniqueFile f(std::fopen(file.c_str(), "r"));
    if (!f)
        return false;
    // At most seven characters are read. An empty file gives an empty string, which atof turns
    // into 0 and which counts as a valid percentage.
    char buf[8] = "";
    if (!std::fgets(buf, sizeof buf, f.get()))
        buf[0] = '\0';
    const float v = static_cast<float>(std::atof(buf));
    if (v < 0) {
        KIVO_LOG(LOG_ERR,
                 "percent is illegal after fget and atof, progress file %s, percent=%f, errno=%m",
                 file.c_str(), static_cast<double>(v));
        *pPercent = 0.0f;
        return false;
    }
    *pPercent = v;
    return true;
}

}  // namespace

extern "C" int KIVOFSExpandProgress(const char *szDevPath, float *pflPercent)
{
    if (!szDevPath || !pflPercent) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string file = "/tmp/resize2fs.progress." + DeviceToken(szDevPath);
    float percent = 0.0f;
    // While the expansion runs the file may be between two writes: wait for it.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        if (KVLIBCIsProcRunning("resize2fs") == 1) {
            if (ReadPercent(file, &percent)) {
                *pflPercent = percent;
                return 0;
            }
            // While resize2fs runs, an unreadable file starts the count over. Only five checks in
            // a row without the process, four seconds apart in total, end the loop with -1 and a
            // percentage of 0.
            attempt = 0;
        } else if (attempt == 5) {
            break;
        }
        ::sleep(1);
    }
    *pflPercent = percent;
    return -1;
}
