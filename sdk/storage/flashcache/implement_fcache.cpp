// The FCACHE row: a flash cache in front of a space's device, built on an
// SSD-cache space by the flash-cache library.
#include <cstdlib>
#include <cstring>

#include "../util/internal.h"
#include "../vspace/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_space_block.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"

namespace {

using kivo::storage::flashcache::Library;
using kivo::storage::flashcache::MaxCacheKB;

// Only kind and szPath are set here, and szPath holds either a path or a uuid depending on the
// kind. The pointer is borrowed, so the string must stay alive until the library call has
// returned.
FLASHCACHE_QUERY Query(int kind, const char* szPath)
{
    FLASHCACHE_QUERY q;
    std::memset(&q, 0, sizeof q);
    q.kind = kind;
    q.szPath = szPath;
    return q;
}

// The statistics of the cache on a device or space path, freed with them.
class Stats {
public:
    // Keeps a reference, so the Library must be declared before the Stats: locals are destroyed in
    // reverse order, and the destructor still needs the library open to look up the release
    // function.
    explicit Stats(Library& lib) : lib_(lib) {}
    Stats(const Stats&) = delete;
    Stats& operator=(const Stats&) = delete;
    ~Stats()
    {
        if (auto release = stat_ ? FCACHE_SYM(lib_, KIVOFlashCacheStatFree) : nullptr)
            release(&stat_);
    }
    // The library's answer: above 0 found, 0 none, below 0 failure (also
    // without the symbol).
    int Get(const char* szPath)
    {
        // Both callers ask once per object, since the destructor releases just the one pointer
        // held in stat_.
        auto statGet = FCACHE_SYM(lib_, KIVOFlashCacheStatGet);
        const FLASHCACHE_QUERY q = Query(FLASHCACHE_QUERY_DEVICE, szPath);
        return statGet ? statGet(&q, &stat_) : -1;
    }
    PFLASHCACHE_STAT get() const { return stat_; }

private:
    Library& lib_;
    PFLASHCACHE_STAT stat_ = nullptr;
};

// Builds the cache of cache device A over backing device B into szOut.
int Build(Library& lib, const char* szCacheDev, const char* szBackingDev, const FLASHCACHE_PARAMS& params,
          char* szOut)
{
    // The size is worked out afresh for each build, on Load as well as on Create, because it
    // depends on the memory available at that moment. A result of 0 ends the build before the
    // library is asked to create anything.
    const uint64_t maxKB = MaxCacheKB(szCacheDev, szBackingDev);
    if (maxKB == 0) {
        KIVO_LOG(LOG_ERR, "Failed to get max cache size");
        return -1;
    }
    auto create = FCACHE_SYM(lib, KIVOFlashCacheCreate);
    if (!create)
        return -1;
    FLASHCACHE_CREATE_REQ req;
    std::memset(&req, 0, sizeof req);
    req.szCacheDev = szCacheDev;
    req.szBackingDev = szBackingDev;
    req.ullMaxCacheKB = maxKB;
    req.params = params;
    // The library is told szOut holds VSPACE_DEV_SIZE bytes, so callers must pass a buffer of at
    // least that size.
    return create(&req, szOut, VSPACE_DEV_SIZE) < 0 ? -1 : 0;
}

// Builds the cache, stores its configuration, and only then hands the device path to the caller. A
// failure in either step returns -1 with szOut untouched.
int Create(const VSPACE_OP_ARGS* a, char* szOut)
{
    if (!a || !a->pSpace || !szOut) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Nothing to build from: no layer may be recorded without a device.
    if (!a->pConfig) {
        KIVO_LOG(LOG_DEBUG, "No configuration specified [%s]", "FlashCache_Create");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // pConfig arrives as an untyped pointer, and the cast relies on the caller having filled it
    // with a FLASHCACHE_CONFIG.
    const auto* cfg = static_cast<const FLASHCACHE_CONFIG*>(a->pConfig);
    Library lib;
    char dev[VSPACE_DEV_SIZE] = "";
    if (Build(lib, cfg->szCacheDev, cfg->szBackingDev, cfg->params, dev) != 0)
        return -1;
    auto set = FCACHE_SYM(lib, KIVOFlashCacheConfigSet);
    if (!set || set(cfg) < 0)
        return -1;
    kivo::storage::CopyCut(szOut, VSPACE_DEV_SIZE, dev);
    return 0;
}

// Builds the cache again from a configuration that is already stored, so nothing is saved here.
// The backing device comes from the arguments, while the cache device is found by looking up the
// SSD-cache space with the configured uuid, not by a stored path.
int Load(const VSPACE_OP_ARGS* a, char* szOut)
{
    if (!a || !a->szDevice || !a->pConfig) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    const auto* cfg = static_cast<const FLASHCACHE_CONFIG*>(a->pConfig);
    PSPACE_INFO list = nullptr;
    // Set up before the enumeration so that each return below releases the list. ssd points into
    // that list, which must therefore live until Build has used ssd->szPath.
    kivo::ScopeExit freeList([&] { KIVOSpaceInfoListFree(list); });
    if (KIVOSpaceInfoEnumByType(SPACE_TYPE_SSD_CACHE, &list) <= 0) {
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        KIVO_LOG_ERR_STATE(LOG_ERR, "No SSD Cache found,");
        return -1;
    }
    PSPACE_INFO ssd = nullptr;
    // Stops at the first space whose uuid matches. KIVOSpaceUUIDGet hands back a heap string,
    // which is freed on each pass whether it matched or not.
    for (PSPACE_INFO s = list; s && !ssd; s = s->pNext) {
        char* uuid = KIVOSpaceUUIDGet(s);
        if (uuid && cfg->szSSDUuid && std::strcmp(uuid, cfg->szSSDUuid) == 0)
            ssd = s;
        std::free(uuid);
    }
    if (!ssd) {
        KVLIBC_ERR_SET(ERR_VSPACE_STEP);
        KIVO_LOG_ERR_STATE(LOG_ERR, "No SSD Cache space found, UUID: %s", cfg->szSSDUuid ? cfg->szSSDUuid : "");
        return -1;
    }
    Library lib;
    char dev[VSPACE_DEV_SIZE] = "";
    if (Build(lib, ssd->szPath, a->szDevice, cfg->params, dev) != 0)
        return -1;
    kivo::storage::CopyCut(szOut, VSPACE_DEV_SIZE, dev);
    return 0;
}

// Takes the cache apart for good: first the cache device, then the SSD-cache space below it, then
// the stored configuration. Each step runs only if the one before succeeded, so a failure returns
// -1 with the later parts still in place.
int Delete(const VSPACE_OP_ARGS* a)
{
    if (!a || !a->szDevice || !a->pSpace) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    Library lib;
    Stats stats(lib);
    // The statistics have to be read while the cache still exists, because they name the SSD space
    // that is deleted after it. Finding no cache (0) counts as a failure here, just like an error.
    if (const int r = stats.Get(a->szDevice); r <= 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to get statistic of flashcache [%s], ret=%d", a->szDevice, r);
        return -1;
    }
    PFLASHCACHE_STAT stat = stats.get();
    auto del = FCACHE_SYM(lib, KIVOFlashCacheDelete);
    if (!del || del(a->szDevice, stat) < 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to remove flashcache [%s]", a->szDevice);
        return -1;
    }
    if (!stat || !stat->szSSDSpacePath || KIVOSpaceSSDCacheDelete(stat->szSSDSpacePath) != 0)
        return -1;
    auto cfgDelete = FCACHE_SYM(lib, KIVOFlashCacheConfigDelete);
    // The configuration is looked up by the space's reference instead of a path or uuid. The call
    // receives the address of the embedded query, and its kind marks it as part of a
    // FLASHCACHE_QUERY_REF, whose szReference carries the key.
    FLASHCACHE_QUERY_REF byRef;
    std::memset(&byRef, 0, sizeof byRef);
    byRef.query.kind = FLASHCACHE_QUERY_REFERENCE;
    byRef.szReference = a->pSpace->szReference;
    if (!cfgDelete || cfgDelete(&byRef.query) < 0) {
        KIVO_LOG(LOG_ERR, "failed to remove cache config of %s", a->pSpace->szReference);
        return -1;
    }
    return 0;
}

// Removes the cache device but leaves the SSD-cache space and the stored configuration alone,
// which is what lets Load build the cache again later. Delete is the variant that removes those
// too.
int Unload(const VSPACE_OP_ARGS* a)
{
    if (!a || !a->szDevice) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    Library lib;
    auto del = FCACHE_SYM(lib, KIVOFlashCacheDelete);
    if (!del || del(a->szDevice, nullptr) < 0) {
        KIVO_LOG_ERR_STATE(LOG_ERR, "failed to remove flashcache %s", a->szDevice);
        return -1;
    }
    return 0;
}

// Writes the new uuid into the super block of the SSD-cache space serving
// the space; failures are logged and do not stop the change.
void SsdBlockUuidSet(PSPACE_INFO pSpace, const char* szNewUuid)
{
    SSD_CACHE_QUERY q = {nullptr, pSpace->szPath, nullptr};
    PSPACE_INFO ssd = nullptr;
    // Both a zero result and a non-null space are required, since the steps below dereference ssd.
    if (KIVOSpaceSSDCacheInfoGet(&q, &ssd) != 0 || !ssd) {
        KIVO_LOG(LOG_ERR, "failed to get SSD Space by space path [%s]", pSpace->szPath);
        return;
    }
    kivo::ScopeExit freeSsd([&] { KIVOSpaceInfoListFree(ssd); });
    PKIVO_BLOCK block = KIVOSpaceBlockAlloc();
    if (!block) {
        KIVO_LOG(LOG_ERR, "failed to alloc SSD kivoblock for space path [%s]", pSpace->szPath);
        return;
    }
    kivo::ScopeExit freeBlock([&] { KIVOSpaceBlockFree(block); });
    // The block is read before it is changed, so that writing it back keeps its other fields as
    // they were. Only a result of exactly 1 counts as a block found.
    if (KIVOSpaceBlockGet(ssd, block) != 1) {
        KIVO_LOG(LOG_ERR, "failed to get SSD kivoblock of SSD space path [%s]", ssd->szPath);
        return;
    }
    kivo::storage::CopyCut(block->szPath, sizeof block->szPath, szNewUuid);
    if (KIVOSpaceBlockSet(ssd, block) != 0)
        KIVO_LOG(LOG_ERR, "failed to set SSD kivoblock of SSD space path [%s]", ssd->szPath);
}

// Replaces a string of a configuration by a heap copy of another.
bool Replace(char*& field, const char* szValue)
{
    // The copy is made before the old string is freed, so a failed allocation leaves the field as
    // it was and still valid.
    char* copy = strdup(szValue);
    if (!copy)
        return false;
    std::free(field);
    field = copy;
    return true;
}

// Carries a changed reference or uuid over into the stored configuration: it loads the whole set,
// finds the space's record, edits it in place, stores it, and finally drops the record kept under
// the old uuid.
int Change(const VSPACE_CHANGE_ARGS* a)
{
    if (!a || !a->pSpace || a->flags == 0) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    // Other kinds of change do not touch the cache configuration, so they succeed without opening
    // the library. Flags of 0 were already refused above as an error.
    if (!(a->flags & (VSPACE_CHANGE_REFERENCE | VSPACE_CHANGE_UUID)))
        return 0;
    Library lib;
    auto get = FCACHE_SYM(lib, KIVOFlashCacheConfigGet);
    PFLASHCACHE_CONFIG set = nullptr;
    if (!get || get(nullptr, &set) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to get cache config");
        return -1;
    }
    // Declared after lib, so it runs while the library is still open. It releases the set with the
    // strings that Replace has put into it.
    kivo::ScopeExit freeSet([&] {
        if (auto release = set ? FCACHE_SYM(lib, KIVOFlashCacheConfigFree) : nullptr)
            release(set);
    });
    if ((a->flags & VSPACE_CHANGE_REFERENCE) && !a->szNewReference) {
        KIVO_LOG(LOG_ERR, "bad parameters, please provide szNewReferencePath");
        return -1;
    }
    if ((a->flags & VSPACE_CHANGE_UUID) && (!a->szOldUuid || !a->szNewUuid)) {
        KIVO_LOG(LOG_ERR, "bad parameters, please provide RAID UUID (old: %s, new: %s)",
                 a->szOldUuid ? a->szOldUuid : "", a->szNewUuid ? a->szNewUuid : "");
        return -1;
    }
    // The space's configuration: under its old uuid when that changed.
    char* own = nullptr;
    kivo::ScopeExit freeOwn([&] { std::free(own); });
    // In the uuid case key borrows the caller's string and own stays null. Otherwise own holds the
    // heap string that freeOwn releases, and key points to the same memory.
    const char* key = (a->flags & VSPACE_CHANGE_UUID) ? a->szOldUuid : (own = KIVOSpaceUUIDGet(a->pSpace));
    auto search = FCACHE_SYM(lib, KIVOFlashCacheConfSearch);
    PFLASHCACHE_CONFIG cfg = nullptr;
    const FLASHCACHE_QUERY byUuid = Query(FLASHCACHE_QUERY_UUID, key);
    // cfg is a record found through set and is not released on its own; the edits below are made
    // directly in it.
    if (!key || !search || search(&byUuid, set, &cfg) != 1 || !cfg) {
        KIVO_LOG(LOG_ERR, "Failed to get cache config");
        return -1;
    }
    if ((a->flags & VSPACE_CHANGE_REFERENCE) && !Replace(cfg->szReference, a->szNewReference))
        return -1;
    bool uuidReplaced = false;
    if (a->flags & VSPACE_CHANGE_UUID) {
        SsdBlockUuidSet(a->pSpace, a->szNewUuid);
        // Replacing old uuid A by new uuid B changes the record to B, stores it and then deletes
        // A. If the record already carries the new uuid, uuidReplaced stays false; with A and B
        // equal, the deletion below would otherwise remove the record just stored.
        if (!cfg->szSpaceUuid || std::strcmp(cfg->szSpaceUuid, a->szNewUuid) != 0) {
            if (!Replace(cfg->szSpaceUuid, a->szNewUuid))
                return -1;
            uuidReplaced = true;
        }
    }
    auto store = FCACHE_SYM(lib, KIVOFlashCacheConfigSet);
    // The new record is stored before the old one is deleted, so a failure here leaves the old
    // entry in the configuration.
    if (!store || store(cfg) < 0)
        return -1;
    if (uuidReplaced) {
        auto cfgDelete = FCACHE_SYM(lib, KIVOFlashCacheConfigDelete);
        const FLASHCACHE_QUERY byOld = Query(FLASHCACHE_QUERY_UUID, a->szOldUuid);
        // A leftover old record is only logged: the new one is already stored, so the change still
        // counts as done.
        if (!cfgDelete || cfgDelete(&byOld) < 0)
            KIVO_LOG(LOG_ERR, "failed to remove cache config by space UUID [%s]", a->szOldUuid);
    }
    return 0;
}

// A space counts as alive when the library finds statistics for its path. No cache found and a
// failed query both return -1 and leave *pAlive unwritten, so the caller must check the result
// before reading it.
int Status(const VSPACE_OP_ARGS* a, int* pAlive)
{
    if (!a || !a->pSpace) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    Library lib;
    Stats stats(lib);
    const int r = stats.Get(a->pSpace->szPath);
    if (r < 0) {
        KIVO_LOG(LOG_ERR, "failed to get statistic of flashcache %s", a->pSpace->szPath);
        return -1;
    }
    if (r == 0) {
        KIVO_LOG(LOG_ERR, "no flashcache found for space [%s]", a->pSpace->szPath);
        return -1;
    }
    if (pAlive)
        *pAlive = 1;
    return 0;
}

// The row needs no setup, since each operation opens the library for itself.
int Init(int)
{
    return 0;
}

// Answers 1 for allowed and 0 for refused. The space type is checked first, then creation is
// accepted without looking at the configuration.
int CanDo(const VSPACE_CANDO_ARGS* a)
{
    if (!kivo::storage::vspace::SpaceTypeAllowed(a, SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI, KIVO_LOG_SITE))
        return 0;
    if (a->bCreate)
        return 1;
    // These two actions are allowed only when a configuration is at hand; the remaining ones do
    // not depend on it.
    if (a->action == 2 || a->action == 4)
        return a->pConfig ? 1 : 0;
    return 1;
}

// Anything but an exact 1 from the key check, an error included, means unsupported.
int IsSupported()
{
    return KVLIBCFileCheckKeyValue(KVLIB_SZF_KIVOINFO_DEFAULTS, "support_ssd_cache", "yes", 0) == 1;
}

// Finds a space's record in a list the caller already holds. Unlike the operations above, it
// returns 1 for found and 0 for everything else, bad parameters included.
int ConfigSearch(const VSPACE_CONFIG_QUERY* q, void** ppConfig)
{
    if (!q || !q->szUuid || !q->pConfigList) {
        KIVO_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    Library lib;
    auto search = FCACHE_SYM(lib, KIVOFlashCacheConfSearch);
    const FLASHCACHE_QUERY byUuid = Query(FLASHCACHE_QUERY_UUID, q->szUuid);
    PFLASHCACHE_CONFIG found = nullptr;
    if (!search || search(&byUuid, static_cast<PFLASHCACHE_CONFIG>(q->pConfigList), &found) != 1)
        return 0;
    // ppConfig may be null when the caller only wants to know whether a record exists. It is left
    // unwritten when nothing is found.
    if (ppConfig)
        *ppConfig = found;
    return 1;
}

// The caller owns the returned set and must give it back through ConfigFree. Null means that the
// configuration could not be read.
void* ConfigGet()
{
    Library lib;
    auto get = FCACHE_SYM(lib, KIVOFlashCacheConfigGet);
    PFLASHCACHE_CONFIG set = nullptr;
    if (!get || get(nullptr, &set) < 0) {
        KIVO_LOG(LOG_ERR, "Failed to get cache config");
        return nullptr;
    }
    return set;
}

void ConfigFree(void* pSet)
{
    if (!pSet)
        return;
    // The handle used by ConfigGet was closed when that call returned, so the library is opened
    // again just to reach its release function.
    Library lib;
    if (auto release = FCACHE_SYM(lib, KIVOFlashCacheConfigFree))
        release(static_cast<PFLASHCACHE_CONFIG>(pSet));
}

}  // namespace

namespace kivo::storage::vspace {

// The entries are positional. Create and Load share a signature, as do Delete and Unload, so the
// compiler would not notice if two of them were swapped.
const VIRTUAL_SPACE_IMPLEMENT kFcacheRow = {
    VSPACE_TYPE_FCACHE, "FCACHE", Create, Delete, Load, Unload, Change, nullptr, Status, Init, CanDo, IsSupported,
    ConfigSearch, ConfigGet, ConfigFree};

}  // namespace kivo::storage::vspace
