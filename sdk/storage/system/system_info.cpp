/*
 * Reads the one-line fact files kept under a system root and matches platform names by prefix; the
 * endian and alignment lookups build on both.
 */
#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/raii.h"

namespace kivo::storage {

bool ReadSystemInfo(const char* szRoot, const char* name, const char* what, std::string& out)
{
    const std::string file = std::string(szRoot) + "/.system_info/" + name;
    UniqueFile f(std::fopen(file.c_str(), "r"));
    if (!f) {
        if (errno == ENOENT)
            KIVO_LOG(LOG_ERR, "[%s] doesn't exist, check model name for %s", file.c_str(), what);
        else
            KIVO_LOG(LOG_ERR, "failed to open [%s], errno=%m", file.c_str());
        return false;
    }
    char line[64];
    // An empty file ends here as well, and out keeps its earlier value.
    if (!std::fgets(line, sizeof line, f.get())) {
        KIVO_LOG(LOG_ERR, "failed to fgets contents from [%s], errno=%m", file.c_str());
        return false;
    }
    // fgets keeps the line break, which would spoil a comparison with a whole word such as "big".
    // A line longer than 63 characters is cut and has no break to remove.
    out = line;
    if (const size_t nl = out.find('\n'); nl != std::string::npos)
        out.resize(nl);
    return true;
}

bool PlatformIn(std::string_view platform, std::initializer_list<std::string_view> table)
{
    for (auto entry : table)
        if (StartsWith(platform, entry))
            return true;
    return false;
}

}  // namespace kivo::storage
