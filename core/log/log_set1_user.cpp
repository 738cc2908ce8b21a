/*
 * Records one event in the log file of its class and, if remote logging is on, sends its text to
 * the syslog socket as well. The size limit is settled first, from the configuration or a default,
 * because KIVOLogRecordAppend reads it through Limit(). Then the path is resolved, the record
 * appended and the remote copy sent.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

using namespace kivo::core::log;

namespace {

int DefaultLimit(int logClass)
{
    return logClass <= KIVO_LOG_CLASS_MANAGEMENT ? KIVO_LOG_SIZE_SYSTEM : KIVO_LOG_SIZE_DEFAULT;
}

int ParseLimit(const char *sz)
{
    // strtoll saturates at its own range and the result is then clamped to int: "5000000000" gives
    // INT_MAX. Text without a leading number gives 0.
    const long long v = std::strtoll(sz, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

extern "C" int KIVOLogSet1User(int logClass, int level, unsigned int eventId, const char *szUser,
                               const char *szArg1, const char *szArg2, const char *szArg3,
                               const char *szArg4)
{
    if (logClass < 1 || logClass > 8) {
        KIVO_LOG_BARE(LOG_ERR, "logclass error!");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // This class is within the range but cannot be written to, so it is refused before any file is
    // touched.
    if (logClass == KIVO_LOG_CLASS_CURRENT_CONN) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Management events share the system file, its path and its size.
    const int fileClass = logClass <= KIVO_LOG_CLASS_MANAGEMENT ? KIVO_LOG_CLASS_SYSTEM : logClass;
    const ClassInfo *c = ClassOf(fileClass);

    struct stat st;
    // Only a missing configuration is created; after other stat failures the lookup below is still
    // tried.
    if (stat(SZF_KIVO_LOG_CONF, &st) != 0 && errno == ENOENT) {
        if (KIVOLogConfCreate() != 0)
            return -1;
        Limit() = DefaultLimit(logClass);
        KIVOLogChangeSize(Limit(), fileClass);
    } else {
        if (logClass >= KIVO_LOG_CLASS_CONNECTION)
            KIVO_LOG_BARE(LOG_INFO, "KIVO : log file %s opened", SZF_KIVO_LOG_CONF);
        // Ten characters and the terminator, enough for INT_MAX, 2147483647.
        char size[11];
        if (KVLIBCFileGetKeyValue(SZF_KIVO_LOG_CONF, c->sizeKey, size, sizeof size, 0) > 0) {
            Limit() = ParseLimit(size);
            KIVOLogChangeSize(Limit(), fileClass);
        } else {
            // With no configured size the default only sets the limit; KIVOLogChangeSize is not
            // called.
            Limit() = DefaultLimit(logClass);
        }
    }

    char path[32];
    if (KIVOLogFilePathGet(fileClass, path, sizeof path) != 0)
        return -1;

    const char *in[4] = {szArg1, szArg2, szArg3, szArg4};
    const char *args[4];
    // A null argument is stored as empty, but a given empty one as a single space, so the two stay
    // distinct in the record.
    for (int i = 0; i < 4; ++i)
        args[i] = !in[i] ? "" : !*in[i] ? " " : in[i];
    if (KIVOLogRecordAppend(path, szUser, level, eventId, args[0], args[1], args[2], args[3]) != 0)
        return -1;

    // The record is already in the file here, so a failure from now on returns -1 although the
    // event was logged locally.
    if (KIVOLogRemoteEnabled()) {
        kivo::CPtr<char> text(KIVOLogEventTextGet(eventId, "enu", args[0], args[1], args[2], args[3]));
        if (!text) {
            KIVO_LOG(LOG_ERR, "Fail to convert event key.");
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
            return -1;
        }
        // Takes the caller's class, not fileClass, so the tag is looked up for the class of the
        // event itself.
        if (KIVOLogSyslogSend(logClass, level, text.get()) != 0) {
            KIVO_LOG(LOG_ERR, "Fail to send syslog to remote server.");
            return -1;
        }
    }
    return 0;
}
