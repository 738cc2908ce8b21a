// The backup-set files: one table per kind drives reading, writing and
// freeing its records. Not part of the C interface.
#pragma once

#include <cstddef>
#include <string>

#include "kivo_backup.h"
#include "kivo_cxx/raii.h"

#define KIVO_BKP_NMBLOOKUP_PATH "/usr/kivo/bin/nmblookup"
#define KIVO_BKP_MOUNT_PATH "/bin/mount"
#define KIVO_BKP_TMP_ROOT  "/tmp/backup"
#define KIVO_BKP_WAIT_SECONDS 15

// A debug line of the backup modules: "file:line text".
#define KIVO_BKP_LOG(category, fmt, ...) \
    KIVOBackupDebugLog(0, (category), "%s:%d " fmt, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace kivo::backup {

enum class FieldType {
    Int,          // decimal, written with "%d"
    Str,          // "" when absent
    Section,      // the set's name
    HostMacDir,   // absent: the host-MAC name
    LocalDir,     // absent: "LocalBackup"
    TaskId,       // absent: "<host-MAC>_0"
    DataVersion,  // "qel_3_1" 2, else 1
    DestType,     // the local destination words
    PlainPass,    // "server_pass2" decoded
    Bandwidth,    // the number; sets the on flag that follows it
    BandwidthOn,
};

struct Field {
    FieldType type;
    const char *readKey;   // nullptr: not read from a key
    const char *writeKey;  // nullptr: never written
    size_t offset;
    int def;
};

struct Kind {
    int kind;
    const char *file;
    int category;
    const char *allocName;  // for the reader's log line
    size_t size;
    const Field *fields;
    size_t count;
};

const Kind *KindOf(int kind);
// A folder opened without following a link that took its place.
kivo::UniqueDir OpenDir(const char *path);
// KIVO_BKP_TMP_ROOT made when missing; false unless it is a folder of root's
// (or this user's) that nobody else can write.
bool ScratchRootTrusted();
void *Alloc(const Kind &k, const char *szSection, PKVLIBSZHASH pPairs);
void Free(const Kind &k, void *pSet);
void FreeAll(const Kind &k, void **sets, int count);
int SetOne(const Kind &k, const char *szOldSection, const void *pSet);

}  // namespace kivo::backup

// The shares at work, one section a share and one key a process; its files
// share the list, its lock and these.
namespace kivo::backup::share_working {

inline constexpr const char *kList = KIVO_BKP_TMP_ROOT "/share_working.list";
inline constexpr const char *kBackingUp = "backingup";
inline constexpr const char *kRestoring = "restoring";

using Hash = kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;
using List = kivo::BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;

// The exclusive lock of the list, held until it goes.
class ListLock {
public:
    explicit ListLock(const char *openFailLine);
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;
    ~ListLock() { Release(); }
    bool Held() const { return held_; }
    int Release();

private:
    kivo::UniqueFd fd_;
    bool held_ = false;
};

// A key of the list names a process still running.
bool Alive(const char *key);
// This process's key in the list.
std::string Pid();

}  // namespace kivo::backup::share_working
