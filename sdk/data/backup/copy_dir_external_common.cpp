/*
 * Prepares a folder move into a volume: checks both paths, derives the staging paths from the
 * destination and takes the volume's move lock. The lock sits in the caller's optional and lasts
 * as long as that does.
 */
#include <libgen.h>
#include <new>
#include <optional>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"

namespace kivo::backup::dir_move {

namespace {

bool Split(const char *szPath, Paths *p)
{
    try {
        // dirname and basename may change their argument, so each gets its own copy. "/vol/photo"
        // gives parent "/vol", base "photo" and staging "/vol/@tmp/photo".
        std::string a(szPath), b(szPath);
        p->parent = dirname(a.data());
        p->base = basename(b.data());
        p->stagingDir = p->parent + "/@tmp";
        p->staging = p->stagingDir + "/" + p->base;
        return true;
    } catch (const std::bad_alloc &) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return false;
    }
}

bool Given(const char *s)
{
    return s && *s;
}

}  // namespace

bool BothGiven(const char *a, const char *b)
{
    if (Given(a) && Given(b))
        return true;
    KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
    KIVO_LOG(LOG_ERR, "Parameters error.");
    return false;
}

bool Begin(const char *szSrc, const char *szDst, Paths *p, std::optional<kivo::VolumeMoveLock> *lock)
{
    if (!BothGiven(szSrc, szDst) || !Split(szDst, p))
        return false;
    if (lock->emplace(p->parent.c_str()))
        return true;
    // Logged before ERR_LOCK_BUSY replaces the code, so the log keeps the first cause.
    KIVO_LOG(LOG_ERR, "Failed to lock the moves into the volume, kivoerr=[0x%04X]", KVLIBCErrGet());
    KVLIBC_ERR_SET(ERR_LOCK_BUSY);
    return false;
}

}  // namespace kivo::backup::dir_move
