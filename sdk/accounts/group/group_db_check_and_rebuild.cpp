#include <string>
#include <vector>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace {

// 1 rebuild, 2 reopen (another process rebuilt), 0 current, -1 error.
int Verdict(PKIVOGROUPDB pDb)
{
    using namespace kivo::group;
    std::vector<kivo::accounts::CacheFileRef> files;
    for (const CacheFile& f : kFiles)
        files.push_back({std::string(SZ_GROUPDB_BASE) + f.suffix, pDb->*f.slot});
    return kivo::accounts::CacheVerdict(files, {{SZF_GROUP, false, pDb->pGRPName}, {SZF_GROUP_DESC, true, pDb->pGRPDesc}});
}

}  // namespace

extern "C" int KIVOGroupDBCheckAndRebuild(PKIVOGROUPDB* ppDb)
{
    using namespace kivo::group;
    if (!ppDb || !*ppDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const int v = Verdict(*ppDb);
    if (v <= 0)
        return v;
    if (v == 1) {
        if (KIVOGroupDBRebuild() != 0) {
            KIVO_LOG(LOG_ERR, "KIVOGroupDBRebuild failed, kivoerr=0x%04X", KVLIBCErrGet());
            return -1;
        }
        // The old handles still name the replaced files: holders elsewhere find the mark.
        for (const CacheFile& f : kFiles)
            if (KVLIBCBdbDeprecatedSet((*ppDb)->*f.slot, 1) != 0)
                return -1;
    }
    if (KIVOGroupDBOpenFile(ppDb, SZ_GROUPDB_BASE) < 0) {
        KIVO_LOG(LOG_ERR, "KIVOGroupDBOpenFile() Error, KVLIBError=(0x%04X)", KVLIBCErrGet());
        return -1;
    }
    return 1;
}
