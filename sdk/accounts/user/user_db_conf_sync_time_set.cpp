#include "internal.h"
#include "kvlib_error.h"

int UserDbConfSyncTimeSet(PKIVOUSERDB pDb)
{
    using namespace kivo::user;
    static const struct {
        Slot slot;
        const char *szSource;
    } pairs[] = {{kName, SZF_PASSWD},       {kUid, SZF_PASSWD},         {kShadow, SZF_SHADOW},
                 {kMisc, SZF_KIVOUSER},     {kSmb, SZF_SMBPASSWD},      {kAppPriv, SZF_APPPRIVILEGE}};
    if (!pDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    for (const auto &p : pairs) {
        if (!SlotOf(pDb, p.slot)) {
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    }
    for (const auto &p : pairs) {
        time_t t = 0;
        if (!SourceTime(p.szSource, IsOptionalSource(p.szSource), &t) ||
            KVLIBCBdbConfSyncTimeSet(SlotOf(pDb, p.slot), t) != 0)
            return -1;
    }
    return 0;
}
