/*
 * Records in each cache file the time of the source it was made from, which later tells whether
 * the cache is current. With pRead, the stamps of a build, the time is that of the file actually
 * read; without it, SourceTime's answer is used.
 */
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

int UserDbConfSyncTimeSet(PKIVOUSERDB pDb, const kivo::user::SourceStamps *pRead)
{
    using namespace kivo::user;
    // Each cache file and its source, as an index of StampSources().
    static const struct {
        Slot slot;
        const char *szSource;
        size_t source;
    } pairs[] = {{kName, SZF_PASSWD, 0},   {kUid, SZF_PASSWD, 0},    {kShadow, SZF_SHADOW, 1},
                 {kMisc, SZF_KIVOUSER, 2}, {kSmb, SZF_SMBPASSWD, 3}, {kAppPriv, SZF_APPPRIVILEGE, 4}};
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // All slots are checked before the first time is written, so a missing one changes nothing.
    for (const auto &p : pairs) {
        if (!SlotOf(pDb, p.slot)) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    }
    const SourceStamps now = pRead ? StampSources() : SourceStamps{};
    for (const auto &p : pairs) {
        time_t t = 0;
        if (!SourceTime(p.szSource, IsOptionalSource(p.szSource), &t))
            return -1;
        // A build vouches for the files it read, whatever lies there now.
        const FileStamp *read = pRead ? &(*pRead)[p.source] : nullptr;
        // If passwd was stamped, then replaced before this point, both the name and uid files get
        // -1 rather than the new file's time, which would pass old contents off as current.
        if (read && !Same(*read, now[p.source])) {
            KIVO_LOG(LOG_INFO, "%s was replaced during the build, build again at the next open", p.szSource);
            t = static_cast<time_t>(-1);
        } else if (read && read->present) {
            t = read->mtim.tv_sec;
        }
        if (KVLIBCBdbConfSyncTimeSet(SlotOf(pDb, p.slot), t) != 0)
            return -1;
    }
    return 0;
}
