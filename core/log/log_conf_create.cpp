/*
 * Writes the default log configuration under an exclusive flock: a path line and a size line for
 * each class that has a file.
 */
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <thread>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

extern "C" int KIVOLogConfCreate(void)
{
    // Failed opens and refused locks share the ten tries.
    constexpr int kTries = 10;
    int tries = 0;
    kivo::UniqueFd fd;
    while (!fd && tries < kTries) {
        fd.reset(::open(SZF_KIVO_LOG_CONF, O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!fd && ++tries < kTries)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (!fd) {
        KIVO_LOG_BARE(LOG_ERR, "open file lock failed");
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // On failure fd still owns the descriptor and closes it; on success the stream owns it, so fd
    // must let go below or it would be closed twice.
    kivo::UniqueFile fp(fdopen(fd.get(), "w"));
    if (!fp) {
        KIVO_LOG_BARE(LOG_ERR, "Failed to transfer file description into fd");
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    const int raw = fd.release();
    bool locked = false;
    // Nine failed opens leave one attempt at the lock. Refused attempts follow each other without
    // a pause.
    while (!locked && tries++ < kTries)
        locked = ::flock(raw, LOCK_EX | LOCK_NB) == 0;
    if (!locked) {
        KIVO_LOG_BARE(LOG_ERR, "log file lock failed");
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    kivo::FlockHold lock(raw);
    bool ok = true;
    for (int logClass = 1; logClass <= 8 && ok; ++logClass) {
        const ClassInfo *c = ClassOf(logClass);
        if (!c->pathKey)
            continue;
        ok = fprintf(fp.get(), "%s\t=\t\"%s\"\n", c->pathKey, c->defaultPath) > 0 &&
             fprintf(fp.get(), "%s\t=\t\"%d\"\n", c->sizeKey, KIVO_LOG_SIZE_DEFAULT) > 0;
    }
    // Flushed while the lock is still held, so the next holder finds the text written out. The
    // fclose below runs even after a failed write, and its own failure counts too.
    ok = ok && fflush(fp.get()) == 0;
    lock.release();
    ok = fclose(fp.release()) == 0 && ok;
    if (!ok) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
