#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/file_rewrite.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "platform_time.h"

using namespace kivo::timecfg;

namespace {

// The zone's data file: a regular file that really lies below the zone
// folder (no "..", no link leading out of it).
bool ZoneFile(const char *szZone, std::string &path)
{
    path = std::string(SZD_ZONEINFO) + szZone;
    if (path.size() > 255 || !PlainName(szZone))
        return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char real[PATH_MAX], base[PATH_MAX];
    if (!realpath(path.c_str(), real) || !realpath(SZD_ZONEINFO, base))
        return false;
    const std::string prefix = std::string(base) + "/";
    return std::string(real).compare(0, prefix.size(), prefix) == 0;
}

// Flush, fsync and close, logging the first step that fails; the stream is
// closed in every case.
bool FinishFile(kivo::UniqueFile f, const char *szCaller)
{
    FILE *fp = f.release();
    if (fflush(fp) != 0) {
        KIVO_LOG_FN_AT(LOG_ERR, szCaller, __LINE__, "fflush failed");
        fclose(fp);
        return false;
    }
    if (fsync(fileno(fp)) != 0) {
        KIVO_LOG_FN_AT(LOG_ERR, szCaller, __LINE__, "fsync failed");
        fclose(fp);
        return false;
    }
    if (fclose(fp) != 0) {
        KIVO_LOG_FN_AT(LOG_ERR, szCaller, __LINE__, "fclose failed");
        return false;
    }
    return true;
}

// tzset alone keeps zone data it believes unchanged, and a zone file copied
// over in place within the same second looks unchanged: load a zone of no
// file first so that the next tzset reads /etc/localtime again.
void ReloadZone()
{
    const char *tz = getenv("TZ");
    const std::string saved = tz ? tz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    if (tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

void WriteShortZone(const char *szZone)
{
    char shortZone[80] = {};
    if (KVLIBCFileGetKeyValue(SZF_TZLIST, szZone, shortZone, sizeof shortZone, 0) <= 0) {
        KIVO_LOG_FORM(LOG_ERR, "%s (%d) ", "KIVOZoneSet", __LINE__,
                      "Failed to get the short zone [%s] from [%s]", szZone, SZF_TZLIST);
        return;
    }
    const std::string text = std::string(shortZone) + "\n";
    if (kivo::FileHolds(SZF_TZ, text))
        return;  // as it stands: no write, no sync
    kivo::UniqueFile f(fopen(SZF_TZ, "we"));
    if (!f)
        return;
    fputs(text.c_str(), f.get());
    FinishFile(std::move(f), "KIVOZoneSet");
}

int SetZone(const char *szZone)
{
    if (!szZone) {
        KIVO_LOG_FN(LOG_ERR, "szZone input null");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string path;
    if (!ZoneFile(szZone, path)) {
        KIVO_LOG_FN(LOG_ERR, "stat [%s] failed", path.c_str());
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The zones are set again at every start-up: a zone file already in
    // place is not copied over itself.
    if (!kivo::SameFileBytes(path.c_str(), SZF_LOCALTIME) &&
        KVLIBCExec("/bin/cp", "-f", path.c_str(), SZF_LOCALTIME, nullptr) != 0) {
        KIVO_LOG_FN(LOG_ERR, "call system[%s] failed",
                    ("/bin/cp -f " + path + " " SZF_LOCALTIME).c_str());
        KVLIBC_ERR_SET(ERR_CONVERSION);
        return -1;
    }
    if (KVLIBCFileSetKeyValue(kInfo, "timezone", szZone, "%s=\"%s\"\n") < 0)
        KIVO_LOG_FN(LOG_ERR, "set key value failed for timezone [%s]", szZone);
    WriteShortZone(szZone);

    // The daylight flag must be the new zone's, so the zone is loaded again
    // before the clock file is written.
    ReloadZone();
    const std::string clock = std::string("ZONE=Timezone/") + szZone +
                              (daylight == 1 ? "\nUTC=true\nARC=false\n" : "\nUTC=false\nARC=false\n");
    if (!kivo::FileHolds(SZF_CLOCK, clock)) {
        kivo::UniqueFile tmp(fopen(SZF_CLOCK_TMP, "we"));
        if (!tmp) {
            KIVO_LOG_FN(LOG_ERR, "fopen SZF_CLOCK_TMP failed");
            return -1;
        }
        fputs(clock.c_str(), tmp.get());
        if (!FinishFile(std::move(tmp), "KIVOZoneSet")) {
            KVLIBC_ERR_SET(ERR_WRITE_FAILED);
            unlink(SZF_CLOCK_TMP);
            return -1;
        }
        if (rename(SZF_CLOCK_TMP, SZF_CLOCK) != 0) {
            KVLIBC_ERR_SET(ERR_RENAME_FAILED);
            unlink(SZF_CLOCK_TMP);
            return -1;
        }
    }
    tzset();
    PlatformSetKernelTimeZone(static_cast<int>(timezone / 60), 0);
    return 1;
}

}  // namespace

extern "C" int KIVOZoneSet(const char *szZone)
{
    if (KVLIBCFileLock(kLockEx, kLockTimeoutSec) != 0) {
        KIVO_LOG_FN(LOG_ERR, "lock file failed");
        return -1;
    }
    const int ret = SetZone(szZone);
    KVLIBCFileUnlock(kLockBits);
    return ret;
}
