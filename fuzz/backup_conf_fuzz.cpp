// The backup-set reader: whatever a set file holds, the sets read are no more
// than its sections, and a set written back under its own name reads back
// with the same folders and the same number of sets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <strings.h>

#include "fuzz/driver/setup.h"
#include "kivo_backup.h"

namespace {

const char* SectionOf(int kind, void* set)
{
    switch (kind) {
    case KIVO_BKP_KIND_NET: return static_cast<PKIVONETBKPCONF>(set)->szSection;
    case KIVO_BKP_KIND_S3: return static_cast<PKIVONETBKPS3CONF>(set)->szSection;
    default: return static_cast<PKIVOLOCALBKPCONF>(set)->szSection;
    }
}

const char* FoldersOf(int kind, void* set)
{
    switch (kind) {
    case KIVO_BKP_KIND_NET: return static_cast<PKIVONETBKPCONF>(set)->szFolders;
    case KIVO_BKP_KIND_S3: return static_cast<PKIVONETBKPS3CONF>(set)->szFolders;
    default: return static_cast<PKIVOLOCALBKPCONF>(set)->szFolders;
    }
}

int SetOne(int kind, const char* old, void* set)
{
    switch (kind) {
    case KIVO_BKP_KIND_NET: return KIVONetBkpConfSetOne(old, static_cast<PKIVONETBKPCONF>(set));
    case KIVO_BKP_KIND_S3: return KIVONetBkpS3ConfSetOne(old, static_cast<PKIVONETBKPS3CONF>(set));
    default: return KIVOLocalBkpConfSetOne(old, static_cast<PKIVOLOCALBKPCONF>(set));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set files are text: a NUL inside a line is no case to hold to.
    if (size == 0 || std::memchr(data + 1, 0, size - 1))
        return 0;
    const int kind = data[0] % 3;
    const char* file = kind == KIVO_BKP_KIND_NET ? SZF_NETBKP_CONF
                       : kind == KIVO_BKP_KIND_S3 ? SZF_NETBKPS3_CONF
                                                  : SZF_LOCALBKP_CONF;
    fuzz::Write(file, {reinterpret_cast<const char*>(data + 1), size - 1});
    const int sections = KIVOBackupConfSectionCount(file);
    void** sets = nullptr;
    const int n = KIVOBackupConfGetAll(&sets, kind);
    if (n > sections || (n <= 0 && sets))
        std::abort();
    if (n > 0) {
        std::set<std::string> names;
        bool distinct = true;
        for (int i = 0; i < n; ++i) {
            std::string lower = SectionOf(kind, sets[i]);
            for (char& c : lower)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            distinct = names.insert(lower).second && distinct;
        }
        const std::string folders = FoldersOf(kind, sets[0]);
        const std::string name = SectionOf(kind, sets[0]);
        // Held to for plain files: a name cut at the length limit no longer
        // names its section, and a quote in a key is written back unquoted.
        bool plain = true;
        for (size_t b = 1, e; b < size; b = e + 1) {
            const void* nl = std::memchr(data + b, '\n', size - b);
            e = nl ? static_cast<size_t>(static_cast<const uint8_t*>(nl) - data) : size;
            const std::string_view line(reinterpret_cast<const char*>(data + b), e - b);
            plain = plain && line.size() < KIVO_BKP_SECTION_MAX - 1 &&
                    line.substr(0, line.find('=')).find('"') == std::string_view::npos;
        }
        if (distinct && plain && SetOne(kind, name.c_str(), sets[0]) == 0) {
            void** again = nullptr;
            const int m = KIVOBackupConfGetAll(&again, kind);
            bool same = m == n;
            for (int i = 0; same && i < m; ++i)
                if (name == SectionOf(kind, again[i]))
                    same = folders == FoldersOf(kind, again[i]);
            KIVOBackupConfFreeAll(again, m, kind);
            if (!same)
                std::abort();
        }
    }
    KIVOBackupConfFreeAll(sets, n, kind);
    return 0;
}
