// Helpers of the share operations.
#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_file.h"
#include "kvlib_lock.h"
#include "kvlib_unicode.h"

namespace kivo::share {

// The returned length counts the closing NUL, as cache keys are stored with it: "data" gives the
// key "DATA" and 5. 0 means failure, with the error state set.
size_t UpperKey(const char* szName, char (&key)[KIVO_SHARE_KEY_SIZE])
{
    const int n = szName ? KVLIBCUnicodeUTF8StrUpper(szName, key, sizeof key) : -1;
    // A result of sizeof key or more leaves no room for the NUL, so it fails like a negative one.
    if (n < 0 || n >= static_cast<int>(sizeof key)) {
        KIVO_LOG(LOG_ERR, "KVLIBCUnicodeUTF8StrUpper [%s] failed.", szName ? szName : "(null)");
        // An error code already set by a failed conversion is kept.
        if (n >= 0 || KVLIBCErrGet() == 0)
            KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    return static_cast<size_t>(n) + 1;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() >= KIVO_SHARE_KEY_SIZE || b.size() >= KIVO_SHARE_KEY_SIZE)
        return false;
    // A string_view need not end in a NUL, which the conversion needs.
    const std::string sa(a), sb(b);
    char ka[KIVO_SHARE_KEY_SIZE], kb[KIVO_SHARE_KEY_SIZE];
    const int na = KVLIBCUnicodeUTF8StrUpper(sa.c_str(), ka, sizeof ka);
    const int nb = KVLIBCUnicodeUTF8StrUpper(sb.c_str(), kb, sizeof kb);
    // Lengths are compared first, so memcmp stays within both results.
    return na >= 0 && na == nb && na < static_cast<int>(sizeof ka) && std::memcmp(ka, kb, na) == 0;
}

bool HasControl(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

std::vector<std::string_view> ListItems(std::string_view list)
{
    std::vector<std::string_view> items;
    // Empty items are dropped: "a,,b" gives "a" and "b". The views point into the caller's text
    // and must not outlive it.
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return items;
}

bool WriteText(FILE* fp, std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), fp) != text.size()) {
        KVLIBC_ERR_SET(ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

LockedShareDb::LockedShareDb()
{
    // Without the lock the database is never opened and db_ stays empty.
    if (!lock_)
        return;
    db_.reset(KIVOShareDBOpen());
    if (!db_)
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
}

}  // namespace kivo::share
