// The backup-set files: one table per kind drives reading, writing and
// freeing its records. Not part of the C interface.
#pragma once

#include <cstddef>

#include "kivo_backup.h"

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
// KIVO_BKP_TMP_ROOT made when missing; false unless it is a folder of root's
// (or this user's) that nobody else can write.
bool ScratchRootTrusted();
void *Alloc(const Kind &k, const char *szSection, PKVLIBSZHASH pPairs);
void Free(const Kind &k, void *pSet);
void FreeAll(const Kind &k, void **sets, int count);
int SetOne(const Kind &k, const char *szOldSection, const void *pSet);

}  // namespace kivo::backup
