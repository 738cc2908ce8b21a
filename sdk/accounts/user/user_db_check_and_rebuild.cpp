#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// 1 rebuild, 2 reopen (another process rebuilt), 0 current, -1 error.
int Verdict(PKIVOUSERDB pDb)
{
    using namespace kivo::user;
    for (const SlotFile &f : kOpenOrder) {
        const std::string path = std::string(SZ_USERDB_BASE) + f.suffix;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            KIVO_LOG(LOG_ERR, "stat(%s) failed, so rebuild db. (errno=%s)", path.c_str(), strerror(errno));
            return 1;
        }
        // Smaller than an empty tree's two pages: not a finished build.
        if (st.st_size <= 8191) {
            KIVO_LOG(LOG_ERR, "st_size(%s)=%lld, so rebuild db.", path.c_str(), static_cast<long long>(st.st_size));
            return 1;
        }
    }
    for (const SlotFile &f : kOpenOrder) {
        const int d = KVLIBCBdbDeprecatedGet(SlotOf(pDb, f.slot));
        if (d < 0)
            return -1;
        if (d == 1)
            return 2;
    }
    static const struct {
        const char *szSource;
        Slot slot;
    } pairs[] = {{SZF_PASSWD, kName}, {SZF_KIVOUSER, kMisc}, {SZF_SHADOW, kShadow}, {SZF_APPPRIVILEGE, kAppPriv}};
    for (const auto &p : pairs) {
        time_t t = 0;
        if (!SourceTime(p.szSource, IsOptionalSource(p.szSource), &t))
            return -1;
        const int r = KVLIBCBdbIsNeedToRebuild(SlotOf(pDb, p.slot), t);
        if (r != 0)
            return r < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace

extern "C" int KIVOUserDBCheckAndRebuild(PKIVOUSERDB *ppDb)
{
    using namespace kivo::user;
    if (!ppDb || !*ppDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int v = Verdict(*ppDb);
    if (v <= 0)
        return v;
    if (v == 1) {
        if (KIVOUserDBRebuild() != 0) {
            KIVO_LOG(LOG_ERR, "KIVOUserDBRebuild failed, kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
        // The old handles still name the replaced files: holders elsewhere find the mark.
        for (const SlotFile &f : kOpenOrder)
            if (KVLIBCBdbDeprecatedSet(SlotOf(*ppDb, f.slot), 1) != 0)
                return -1;
    }
    if (KIVOUserDBOpenFile(ppDb, SZ_USERDB_BASE) < 0) {
        KIVO_LOG(LOG_ERR, "KIVOUserDBOpenFile() Error, KVLIBError=(0x%04X)", KVLIBCErrGet());
        return -1;
    }
    return 1;
}
