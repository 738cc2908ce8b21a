#include <string>
#include <utility>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// 1 rebuild, 2 reopen (another process rebuilt), 0 current, -1 error. The SMB
// password and uid files have no source of their own to compare.
int Verdict(PKIVOUSERDB pDb)
{
    using namespace kivo::user;
    std::vector<kivo::accounts::CacheFileRef> files;
    for (const SlotFile &f : kOpenOrder)
        files.push_back({std::string(SZ_USERDB_BASE) + f.suffix, SlotOf(pDb, f.slot)});
    std::vector<kivo::accounts::SourceRef> sources;
    for (const auto &[szSource, slot] : {std::pair{SZF_PASSWD, kName}, {SZF_KIVOUSER, kMisc}, {SZF_SHADOW, kShadow},
                                         {SZF_APPPRIVILEGE, kAppPriv}})
        sources.push_back({szSource, IsOptionalSource(szSource), SlotOf(pDb, slot)});
    return kivo::accounts::CacheVerdict(files, sources);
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
