/*
 * Collects the running build jobs from the files in SZF_SPACE_DIR into a list for the caller.
 * JobName picks the files by name, those of dead processes are deleted, and the keys of the others
 * are read into a hash table and turned into an object. Resources holds what the call allocates
 * until the list is handed over, so a live job's file that cannot be read ends the call with no
 * list at all.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_cxx/raii.h"
#include "kivo_space.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"
#include "kvlib_file.h"
#include "kvlib_string.h"
#include "kvlib_szhash.h"

namespace {

const char* const kKeys[] = {"pid",          "path",      "space_type", "device_type",      "step",  "build_task",
                             "is_add_spare", "pool_path", "building_devices", "disks", "raid_level"};

// The tools' own files only: a rewrite's temporary "space_building_12_0.Ab12Cd"
// is not a job.
bool JobName(const char* name, int* pPid)
{
    // %n stores how many characters were read, so the test at end rejects trailing text.
    // space_building_12_0 gives pid 12 and end 19, where the name stops.
    int pid = 0, seq = 0, end = 0;
    if (std::sscanf(name, "space_building_%d_%d%n", &pid, &seq, &end) != 2 || name[end] != '\0')
        return false;
    *pPid = pid;
    return true;
}

int Digits(const char* v)
{
    // Null, empty or signed text gives 0. The loop stops once n reaches 134217727, and a last step
    // from just below that gives at most 1342177269, which still fits an int.
    long n = 0;
    for (; v && *v >= '0' && *v <= '9' && n < 0x7FFFFFF; ++v)
        n = n * 10 + (*v - '0');
    return static_cast<int>(n);
}

void FillList(const char* v, PKVLIBSZLIST* ppList)
{
    if (v && KVLIBCStrTok(v, ",", ppList) < 0)
        KIVO_LOG(LOG_DEBUG, "Failed to KVLIBCStrTok, val='%s'", v);
}

struct Resources {
    kivo::UniqueDir dir;
    PKVLIBSZHASH hash = nullptr;
    PKVLIBSZLIST keys = nullptr;
    PSPACE_BUILD_OBJECT list = nullptr;
    ~Resources()
    {
        KVLIBCSzHashFree(hash);
        KVLIBCSzListFree(keys);
        KIVOSpaceBuildFileObjectFree(list);
    }
};

}  // namespace

extern "C" int KIVOSpaceBuildFileGet(PSPACE_BUILD_OBJECT *ppList)
{
    using kivo::storage::CopyCut;
    // A list that is already there is refused, neither extended nor overwritten.
    if (!ppList || *ppList) {
        KIVO_LOG(LOG_DEBUG, "Parameter error");
        return -1;
    }
    struct stat st;
    // No directory means no jobs: success, with *ppList still null.
    if (::stat(SZF_SPACE_DIR, &st) != 0) {
        if (errno == ENOENT)
            return 0;
        KIVO_LOG(LOG_DEBUG, "Failed to access /tmp/space, errno=%m");
        return -1;
    }
    Resources r;
    r.dir.reset(::opendir(SZF_SPACE_DIR));
    if (!r.dir) {
        if (errno == ENOENT)
            KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
        KIVO_LOG(LOG_DEBUG, "Failed to alloc open dir %s, errno=%m", SZF_SPACE_DIR);
        return -1;
    }
    r.hash = KVLIBCSzHashAlloc(1024);
    r.keys = KVLIBCSzListAlloc(1024);
    bool ok = r.hash && r.keys;
    for (const char* k : kKeys)
        ok = ok && KVLIBCSzListPush(&r.keys, k) >= 0;
    if (!ok) {
        KIVO_LOG(LOG_DEBUG, "Failed to alloc hash, kivo_err = 0x%X", KVLIBCErrGet());
        return -1;
    }
    while (dirent* e = ::readdir(r.dir.get())) {
        int pid = 0;
        if (!JobName(e->d_name, &pid))
            continue;
        const std::string file = std::string(SZF_SPACE_DIR "/") + e->d_name;
        const char* szFile = file.c_str();
        if (!KVLIBCIsAliveByPid(pid)) {
            // Left by a tool that died.
            ::unlink(szFile);
            continue;
        }
        // One table serves all files; without this, a key missing from one file could show the
        // value of the file before.
        KVLIBCSzHashRemoveAll(r.hash);
        if (KVLIBCFileGetKeys(szFile, r.keys, &r.hash, "=") <= 0) {
            KIVO_LOG(LOG_DEBUG, "Failed to alloc open %s, errno=%m", szFile);
            if (KVLIBCErrGet() == ERR_OPEN_FAILED)
                KVLIBC_ERR_SET(ERR_NO_SUCH_FILE);
            return -1;
        }
        PSPACE_BUILD_OBJECT o = KIVOSpaceBuildFileObjectAlloc();
        if (!o)
            return -1;
        auto get = [&](const char* k) { return KVLIBCSzHashGetValue(r.hash, k); };
        // A missing key leaves its number at 0 and its path empty.
        o->pid = Digits(get("pid"));
        o->spaceType = Digits(get("space_type"));
        o->deviceType = Digits(get("device_type"));
        o->step = Digits(get("step"));
        o->buildTask = Digits(get("build_task"));
        o->blAddSpare = Digits(get("is_add_spare"));
        o->raidLevel = Digits(get("raid_level"));
        if (const char* v = get("path"))
            CopyCut(o->szPath, sizeof o->szPath, v);
        if (const char* v = get("pool_path"))
            CopyCut(o->szPoolPath, sizeof o->szPoolPath, v);
        FillList(get("building_devices"), &o->pBuildingDevices);
        FillList(get("disks"), &o->pDisks);
        // The first file read heads the list; later ones follow it in
        // reverse order of reading.
        if (!r.list) {
            r.list = o;
        } else {
            // Files read as A, B, C end up in the list as A, C, B.
            o->pNext = r.list->pNext;
            r.list->pNext = o;
        }
    }
    *ppList = r.list;
    // The caller owns the list now; clearing this keeps the destructor from freeing it.
    r.list = nullptr;
    return 0;
}
