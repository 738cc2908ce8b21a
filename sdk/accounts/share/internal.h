// What the share operations share: keys, the stored form's words, list
// items, and the owners of the core's growable blocks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kivo_cxx/named_lock.h"
#include "kivo_cxx/no_throw.h"
#include "kivo_cxx/raii.h"
#include "kivo_cxx/valid_users.h"
#include "kivo_share.h"
#include "kivo_sdk_error.h"
#include "kvlib_error.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace kivo::share {

using kivo::NoThrow;

// The cache key of a name: upper-cased UTF-8 in KIVO_SHARE_KEY_SIZE bytes.
// Its length with the NUL, or 0 with the error state set (logged).
size_t UpperKey(const char* szName, char (&key)[KIVO_SHARE_KEY_SIZE]);

// True when both names upper-case to the same text: the cache's own idea of
// one name.
bool SameName(std::string_view a, std::string_view b);

// True when the text holds a control character: one would add lines to
// smb.conf, which runs commands as root.
bool HasControl(std::string_view text);

// The items of a comma list, empty ones dropped.
std::vector<std::string_view> ListItems(std::string_view list);

// Big-endian 32-bit words of the stored form.
inline void PutWord(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline uint32_t GetWord(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Offsets of the stored form's words.
enum PackWord : size_t {
    kPackReserved = 0,
    kPackName = 4,  // six string offsets, name to read-only list
    kPackFType = 28,
    kPackBrowseable = 32,
    kPackFtpFlags = 36,
    kPackStatus = 40,
    kPackSize = 44,
    kPackCbData = 48,
    kPackLenEncKey = 52,
};

// The six strings of a record in their stored order (name first).
inline char* const* Strings(const KIVOSHARE* p)
{
    return &p->szName;
}
constexpr int kStrings = 6;

using SzList = BlockOwner<KVLIBSZLIST, KVLIBCSzListFree>;
using SzHash = BlockOwner<KVLIBSZHASH, KVLIBCSzHashFree>;
using Share = BlockOwner<KIVOSHARE, KIVOShareFree>;
inline void CloseDb(PKIVOSHAREDB p)
{
    if (p)
        KIVOShareDBClose(p);
}
using ShareDb = BlockOwner<KIVOSHAREDB, CloseDb>;

// The share lock taken shared and the cache opened, for one lookup; the
// cache is closed and the lock released on scope exit.
class LockedShareDb {
public:
    // On failure get() is empty: 0x0400 lock busy, 0x0900 no cache.
    LockedShareDb();
    PKIVOSHAREDB get() const { return db_.get(); }
    explicit operator bool() const { return static_cast<bool>(db_); }

private:
    kivo::LockGuard lock_{KVLIB_LOCK_SMB, false};
    ShareDb db_;
};

// The user and group caches that the lists of share sections are filtered
// with, and what the filter asks of the system: opened at the first section
// and kept while a whole configuration is read.
class SectionListFilter {
public:
    SectionListFilter() = default;
    SectionListFilter(const SectionListFilter&) = delete;
    SectionListFilter& operator=(const SectionListFilter&) = delete;
    ~SectionListFilter();
    // false with 0x0900 when a cache cannot be opened.
    bool Open();
    // The list as the caches know its names; index names the list in the log.
    std::string Filter(const char* szList, int index);

private:
    PKIVOUSERDB user_ = nullptr;
    PKIVOGROUPDB group_ = nullptr;
    kivo::user::ValidUserFacts facts_;
};

// ShareAllocFromConf and ShareDBSetOne with the caller's filter.
PKIVOSHARE ShareAllocFromSection(const char* szName, PKVLIBSZHASH pSection, SectionListFilter& filter);
int ShareDBSetSection(PKIVOSHAREDB* ppDb, PKVLIBSZLIST pLines, PKVLIBSZHASH pPairs, const char* szSection, int secType,
                      SectionListFilter& filter);

// Append one section as smb.conf holds it to `out`: a share, its stored
// form (unpacked into `record`, which a walk reuses), a reserved section's
// stored lines. false with the error state set, `out` then as it was.
bool AppendShare(std::string& out, const KIVOSHARE* pShare);
bool AppendShareSection(std::string& out, const KIVOSHAREPACK* pPack, int cb, Share& record);
bool AppendReservedSection(std::string& out, const void* pList, int cb);

// Writes the text to the stream; false with 0x0B00 on a short write.
bool WriteText(FILE* fp, std::string_view text);

// Where a valid cache database is at least this large: a header page and a
// root page.
constexpr long long kMinDbSize = 8192;

}  // namespace kivo::share
