// The backup-set files: one table per kind drives reading, writing and
// freeing its records. Not part of the C interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "kivo_backup.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/volume_move_lock.h"
#include "kivo_share.h"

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

// A folder's move to another volume, by way of a staging folder beside its
// destination; its files share these.
namespace kivo::backup::dir_move {

struct Paths {
    std::string parent, base, stagingDir, staging;
};

// False, logged, when the arguments are not both given.
bool BothGiven(const char *a, const char *b);
// Checks the arguments, splits szDst and locks out the other moves into its
// volume for as long as lock lives. False: logged, error state set.
bool Begin(const char *szSrc, const char *szDst, Paths *p, std::optional<kivo::VolumeMoveLock> *lock);

}  // namespace kivo::backup::dir_move

// The tools that keep the share-to-share watch in step with the shares.
namespace kivo::backup::s2s {

inline constexpr const char *kRemove = "/usr/kivo/bin/s2s_rmWatchedShare";
inline constexpr const char *kAdd = "/usr/kivo/bin/s2s_addWatchedShare";
inline constexpr const char *kRealtime = "/usr/kivo/bin/s2s_syncShareRealtimeTask";

// The device runs the watch, with the add and sync tools as well when allTools.
bool Supported(bool allTools);
// The tools' encryption argument of the share.
const char *Encrypted(const KIVOSHARE *s);
// Only a tool that cannot be started counts; its exit status does not.
bool Started(int rc);
// The tools take the name and the folder by their places: a record whose
// name or folder begins with '-' (no valid share's does) is refused.
bool ToolArgsSafe(const KIVOSHARE *s);

}  // namespace kivo::backup::s2s
