/*
 * Gathers the handle's cache files and the sources they are built from, and leaves the comparison
 * and any rebuild to the shared account code. Optional sources are marked as such, since a device
 * may lack them.
 */
#include <string>
#include <utility>
#include <vector>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KIVOUserDBCheckAndRebuild(PKIVOUSERDB *ppDb)
{
    using namespace kivo::user;
    if (!ppDb || !*ppDb) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<kivo::accounts::CacheFileRef> files;
    for (const SlotFile &f : kOpenOrder)
        files.push_back({std::string(SZ_USERDB_BASE) + f.suffix, SlotOf(*ppDb, f.slot)});
    // The SMB password and uid files have no source of their own to compare.
    std::vector<kivo::accounts::SourceRef> sources;
    for (const auto &[szSource, slot] : {std::pair{SZF_PASSWD, kName}, {SZF_KIVOUSER, kMisc}, {SZF_SHADOW, kShadow},
                                         {SZF_APPPRIVILEGE, kAppPriv}})
        sources.push_back({szSource, IsOptionalSource(szSource), SlotOf(*ppDb, slot)});
    // The reopen step gets ppDb itself, not a copy of the handle, so the caller's pointer is the
    // one it works on.
    return kivo::accounts::CacheCheckAndRebuild(
        files, sources,
        {"KIVOUserDBRebuild", KIVOUserDBRebuild, "KIVOUserDBOpenFile()",
         [ppDb] { return KIVOUserDBOpenFile(ppDb, SZ_USERDB_BASE); }});
}
