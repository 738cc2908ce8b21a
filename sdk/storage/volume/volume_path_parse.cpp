#include <charconv>
#include <string_view>

#include "kivo_cxx/log.h"
#include "kivo_volume.h"
#include "kvlib_error.h"

namespace {

struct VolumeRoot {
    std::string_view prefix;
    int kind;
    bool digitsOnly;  // the internal roots take nothing but the number before the next '/'
};

// "/volume" must come last: it is a prefix of every other root.
constexpr VolumeRoot kRoots[] = {
    {"/volumeX", KIVO_VOL_KIND_INTERNAL_X, true},
    {"/volumeUSB", KIVO_VOL_KIND_USB, false},
    {"/volumeSATA", KIVO_VOL_KIND_SATA, false},
    {"/volume", KIVO_VOL_KIND_INTERNAL, true},
};

}  // namespace

int KIVOVolumePathParse(const char *szPath, PVOL_PATH_INFO pInfo)
{
    if (!szPath || !pInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const std::string_view path(szPath);
    for (const auto &root : kRoots) {
        if (!path.starts_with(root.prefix))
            continue;
        const std::string_view rest = path.substr(root.prefix.size());
        const std::size_t digits = rest.find_first_not_of("0123456789");
        const std::size_t end = digits == std::string_view::npos ? rest.size() : digits;
        if (root.digitsOnly && end < rest.size() && rest[end] != '/')
            break;
        int number = 0;
        if (end > 0) {
            auto [p, ec] = std::from_chars(rest.data(), rest.data() + end, number);
            if (ec != std::errc())
                break;  // a number no volume can have
        }
        pInfo->number = number;
        pInfo->kind = root.kind;
        return 1;
    }
    KIVO_LOG(LOG_DEBUG, "NOT supported volume path: %s", szPath);
    return 0;
}
