#include <cstring>
#include <string_view>

#include "internal.h"

using namespace kivo::share;

namespace {

// The text begins with a component "#recycle": followed by '/' or the end.
bool RecycleFirst(std::string_view r)
{
    return r.starts_with("#recycle") && (r.size() == 8 || r[8] == '/');
}

}  // namespace

extern "C" int KIVOShareIsShareRecycle(const char *szAbsPath)
{
    if (!szAbsPath || std::strlen(szAbsPath) <= 1 || szAbsPath[0] != '/') {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    Share share;
    if (KIVOShareGetByAttrStr(szAbsPath, KIVO_SHARE_ATTR_PATH, share.addr()) != 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    std::string_view r(szAbsPath);
    r.remove_prefix(std::strlen(share.get()->szPath));
    if (r.starts_with('/'))
        r.remove_prefix(1);
    if (RecycleFirst(r))
        return 1;
    // Only the homes share has recycle bins below its first level: one per user.
    if (!SameName(share.get()->szName, "homes"))
        return 0;
    if (r.starts_with("@DH-")) {
        // A domain user's home: "@DH-", the domain, two more components, the
        // last the user, then the bin.
        std::string_view rest = r;
        int slashes = 0;
        while (slashes < 3) {
            const size_t s = rest.find('/');
            if (s == std::string_view::npos)
                break;
            rest.remove_prefix(s + 1);
            if (rest.starts_with('/'))
                rest.remove_prefix(1);
            ++slashes;
        }
        if (slashes == 3 && RecycleFirst(rest))
            return 1;
    }
    // A local user's home: the user's folder, then the bin.
    const size_t s = r.find('/');
    if (s == std::string_view::npos)
        return 0;
    std::string_view rest = r.substr(s + 1);
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    return RecycleFirst(rest) ? 1 : 0;
}
