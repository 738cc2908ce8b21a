// Share list "a,b" to folder list "/a:/b" for the backup settings.
#include "steps/common/step_common.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "kvlib_error.h"

namespace {

// Calls fn(name) for every non-empty item: an empty item would become the
// folder "/", putting the whole root into a backup set.
template <typename Fn>
void ForEachShare(std::string_view list, Fn fn)
{
    while (!list.empty()) {
        const size_t comma = list.find(',');
        // The last item's length spelt out: the compiler took it for npos.
        const std::string_view item(list.data(), comma == std::string_view::npos ? list.size() : comma);
        if (!item.empty())
            fn(item);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

extern "C" int UPDTShareToFolderList(const char* szShares, char* szOut, int cbOut)
{
    if (!szShares || !szOut || cbOut <= 1) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::string_view list(szShares);
    if (list.empty())
        return 0;  // the caller's buffer stays as it was

    // The converted text must leave one byte spare besides its terminator.
    size_t need = 0;
    ForEachShare(list, [&](std::string_view item) { need += (need ? 2 : 1) + item.size(); });
    if (need > static_cast<size_t>(cbOut) - 2) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    size_t pos = 0;
    ForEachShare(list, [&](std::string_view item) {
        if (pos)
            szOut[pos++] = ':';
        szOut[pos++] = '/';
        std::memcpy(szOut + pos, item.data(), item.size());
        pos += item.size();
    });
    szOut[pos] = '\0';
    return 0;
}
