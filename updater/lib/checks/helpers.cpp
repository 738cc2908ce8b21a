#include <charconv>
#include <climits>
#include <cstdlib>
#include <syslog.h>
#include <vector>

#include "internal.h"
#include "kvlib_file.h"
#include "progress/progress.h"
#include "sysdisk/sysdisk.h"

namespace updt::checks {

std::optional<std::string> ReadKey(const char *szFile, const char *szKey, std::size_t width,
                                   Longer longer)
{
    // Ask for the size first: the whole value is read, then judged by its field.
    const int cb = KVLIBCFileGetKeyValue(szFile, szKey, nullptr, 0, 0);
    if (cb <= 1)
        return std::nullopt;
    std::vector<char> buf(static_cast<std::size_t>(cb));
    if (KVLIBCFileGetKeyValue(szFile, szKey, buf.data(), cb, 0) <= 1)
        return std::nullopt;
    std::string value(buf.data());
    if (value.empty())
        return std::nullopt;
    if (value.size() > width) {
        if (longer == Longer::Refuse)
            return std::nullopt;
        value.resize(width);
    }
    return value;
}

int DecimalOf(const std::string &text)
{
    // The fields are at most 16 characters, so strtol cannot leave int's range
    // by much; clamp what it does.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

std::optional<long long> PositiveSizeOf(const std::string &text)
{
    long long v = 0;
    const char *end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.front() == '-' || text.front() == '+' || v <= 0)
        return std::nullopt;
    return v;
}

int CompareWithSystemDisk(const char *szDir, const UPDT_PATCH_VERSION *pVer)
{
    sysdisk::TmpRootMount root;
    if (root.Mount() != 0)
        return 5;
    UPDT_SYSTEM_VERSION disk{};
    int code = 0;
    if (GetSystemVersion(SZ_UPDT_TMP_ROOT, &disk, &code) != 0)
        return 0;  // an empty or foreign disk: nothing installed to compare with
    UPDT_PATCH_VERSION read{};
    if (!pVer) {
        if (GetPatchVersion(szDir, &read, &code) != 0)
            return code;
        pVer = &read;
    }
    // Only the network installer looks at the disk, so the stepping-stone
    // gate of the running firmware does not apply.
    if (CheckPatchVersion(&disk, pVer, 1, 1, &code) != 0)
        return code;
    return 0;
}

}  // namespace updt::checks
