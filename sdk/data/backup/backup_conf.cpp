/*
 * Turns sections of a backup configuration file into records and back, driven by a table of fields
 * per kind. Alloc builds a record from the pairs of one section, picking fallbacks by field type;
 * SetOne puts a record's writable fields into a hash and adds or replaces a section with it. Free
 * and FreeAll release what Alloc made. They all reach the members by the offsets in the table, so
 * table and record type must agree.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "kvlib_szhash.h"

namespace kivo::backup {
namespace {

constexpr const char *kBackupConfFormat = "\t%s=\"%s\"\n";

// The position is the value held in a record: esata is read as 2, and 2 is written as esata.
// Another order would change what the numbers mean, and the bound 5 in DestTypeOf and SetOne must
// follow the length.
const char *const kDestTypes[] = {"internal", "usb", "esata", "usbbkp", "esatabkp"};

int DestTypeOf(const char *v)
{
    for (int i = 0; v && i < 5; ++i)
        if (std::strcmp(v, kDestTypes[i]) == 0)
            return i;
    return -1;
}

// The caller must have looked at the field type first: the bytes at the offset are taken as an int
// here and as a char pointer in StrAt, with no check.
int &IntAt(void *rec, const Field &f) { return *reinterpret_cast<int *>(static_cast<char *>(rec) + f.offset); }
char *&StrAt(void *rec, const Field &f) { return *reinterpret_cast<char **>(static_cast<char *>(rec) + f.offset); }
const int &IntAt(const void *rec, const Field &f)
{
    return *reinterpret_cast<const int *>(static_cast<const char *>(rec) + f.offset);
}
const char *StrAt(const void *rec, const Field &f)
{
    return *reinterpret_cast<char *const *>(static_cast<const char *>(rec) + f.offset);
}

// These are the types whose member owns heap memory. Free would pass over a new string type that
// is not listed here.
bool IsString(FieldType t)
{
    switch (t) {
    case FieldType::Str:
    case FieldType::Section:
    case FieldType::HostMacDir:
    case FieldType::LocalDir:
    case FieldType::TaskId:
    case FieldType::PlainPass: return true;
    default: return false;
    }
}

// The kinds' files hold passwords and keys: a new one is made for root alone.
int EnsureFile(const Kind &k)
{
    struct stat st;
    if (stat(k.file, &st) == 0)
        return 0;
    if (errno != ENOENT) {
        KIVO_BKP_LOG(k.category, "Failed to stat file [%s], errno=[%d/%m]", k.file, errno);
        KVLIBC_ERR_SET(ERR_STAT_FAILED);
        return -1;
    }
    // O_EXCL makes the open fail if another process has created the file since the stat.
    const int fd = open(k.file, O_RDWR | O_CREAT | O_EXCL | O_SYNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        KIVO_BKP_LOG(k.category, "Failed to open file [%s], errno=[%d/%m]", k.file, errno);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    close(fd);
    return 0;
}

}  // namespace

void Free(const Kind &k, void *pSet)
{
    if (!pSet)
        return;
    // Works on half-built records as well, since calloc leaves members not yet filled as null and
    // free ignores null.
    for (size_t i = 0; i < k.count; ++i)
        if (IsString(k.fields[i].type))
            std::free(StrAt(pSet, k.fields[i]));
    std::free(pSet);
}

void FreeAll(const Kind &k, void **sets, int count)
{
    if (!sets || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        Free(k, sets[i]);
        sets[i] = nullptr;
    }
    std::free(sets);
}

void *Alloc(const Kind &k, const char *szSection, PKVLIBSZHASH pPairs)
{
    if (!szSection || !*szSection || !pPairs) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    void *rec = std::calloc(1, k.size);
    if (!rec) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Built only when a set lacks the keys it stands in for.
    char hostMac[79] = "";
    // Fetches the host string once and keeps it in hostMac, where a first byte other than the
    // terminator marks it as ready for later fields.
    auto HostMac = [&]() -> const char * {
        if (!hostMac[0] && KIVOBkpCreateHostMac(hostMac, sizeof hostMac) != 0) {
            KIVO_BKP_LOG(k.category, "KIVOBkpCreateHostMac() failed.");
            hostMac[0] = '\0';
            return nullptr;
        }
        return hostMac;
    };
    for (size_t i = 0; i < k.count; ++i) {
        const Field &f = k.fields[i];
        const char *v = f.readKey ? KVLIBCSzHashGetValue(pPairs, f.readKey) : nullptr;
        std::string text;
        // Numeric types leave the switch with continue and so pass by the null check below, which
        // is meant for strings alone.
        switch (f.type) {
        case FieldType::Int: IntAt(rec, f) = v ? static_cast<int>(std::strtol(v, nullptr, 10)) : f.def; continue;
        case FieldType::DataVersion: IntAt(rec, f) = KIVONetBkpIDataVersion(v); continue;
        case FieldType::DestType: IntAt(rec, f) = v ? DestTypeOf(v) : f.def; continue;
        case FieldType::Bandwidth: IntAt(rec, f) = v ? static_cast<int>(std::strtol(v, nullptr, 10)) : 0; continue;
        case FieldType::BandwidthOn: IntAt(rec, f) = v && *v && std::strcmp(v, "0") != 0; continue;
        case FieldType::Str: StrAt(rec, f) = strdup(v ? v : ""); break;
        case FieldType::Section: StrAt(rec, f) = strdup(szSection); break;
        case FieldType::LocalDir: StrAt(rec, f) = strdup(v ? v : "LocalBackup"); break;
        case FieldType::PlainPass:
            StrAt(rec, f) = v ? KIVONetBkpIPassDecode(v) : nullptr;
            // A password that is missing or cannot be decoded must not look like the memory
            // failure tested below, so a string is put in its place.
            if (!StrAt(rec, f))
                StrAt(rec, f) = strdup("");
            break;
        case FieldType::HostMacDir:
        case FieldType::TaskId:
            if (v) {
                StrAt(rec, f) = strdup(v);
                break;
            }
            if (!HostMac()) {
                Free(k, rec);
                return nullptr;
            }
            if (f.type == FieldType::HostMacDir) {
                StrAt(rec, f) = strdup(hostMac);
            } else {
                // Up to 78 characters of host string, the two of _0 and the terminator make 81.
                char id[81];
                std::snprintf(id, sizeof id, "%s_%d", hostMac, 0);
                StrAt(rec, f) = strdup(id);
            }
            break;
        }
        if (!StrAt(rec, f)) {
            Free(k, rec);
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return nullptr;
        }
    }
    return rec;
}

int SetOne(const Kind &k, const char *szOldSection, const void *pSet)
{
    if (!pSet) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const char *section = nullptr;
    for (size_t i = 0; i < k.count; ++i)
        if (k.fields[i].type == FieldType::Section)
            section = StrAt(pSet, k.fields[i]);
    if (!section || !*section) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree> hash(KVLIBCSzHashAlloc(1024));
    if (!hash) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }

    bool replace = false;
    // The old section is loaded first so that keys the table does not write, such as
    // dest_directory, stay in the hash. If nothing is found under the old name, the set is added
    // as a new one.
    if (szOldSection && *szOldSection) {
        const int n = KVLIBCFileGetSection(k.file, szOldSection, hash.addr());
        if (n < 0)
            return -1;
        replace = n > 0;
    }
    for (size_t i = 0; i < k.count; ++i) {
        const Field &f = k.fields[i];
        if (!f.writeKey)
            continue;
        char num[16];
        const char *value = num;
        switch (f.type) {
        case FieldType::Str: {
            const char *s = StrAt(pSet, f);
            value = s ? s : "";
            break;
        }
        case FieldType::DataVersion: {
            const int v = IntAt(pSet, f);
            // A value other than 1 or 2 is not written, so a data_version loaded from the old
            // section stays.
            if (v != 1 && v != 2) {
                KIVO_BKP_LOG(k.category, "invalid data format");
                continue;
            }
            value = v == 1 ? "qel_3_0" : "qel_3_1";
            break;
        }
        case FieldType::DestType: {
            const int v = IntAt(pSet, f);
            value = v >= 0 && v < 5 ? kDestTypes[v] : "";
            break;
        }
        // Only numeric types may get here: the remaining string types have no writeKey in the
        // tables and were skipped above.
        default: std::snprintf(num, sizeof num, "%d", IntAt(pSet, f)); break;
        }
        if (KVLIBCSzHashSetValue(hash.addr(), f.writeKey, value) < 0)
            return -1;
    }
    if (!replace) {
        if (EnsureFile(k) != 0)
            return -1;
        if (KVLIBCFileAddSection(k.file, section, hash.get(), kBackupConfFormat) <= 0) {
            KIVO_BKP_LOG(k.category, "KVLIBCFileAddSection() failed!! szFile=[%s], section=[%s], errno=[0x%04X]",
                         k.file, section, KVLIBCErrGet());
            return -1;
        }
        return 0;
    }
    if (KVLIBCFileSetSection(k.file, szOldSection, section, hash.get(), kBackupConfFormat) < 0) {
        KIVO_BKP_LOG(k.category,
                     "KVLIBCFileSetSection() failed!! szFile=[%s], old_section=[%s], new_section=[%s], errno=[0x%04X]",
                     k.file, szOldSection, section, KVLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace kivo::backup
