// An "mdadm -E" listing, line by line as the superblock reader takes it:
// any text leaves every field of the record terminated within its array.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "sdk/storage/raid/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    RAID_SB_INFO sb;
    std::memset(&sb, 0, sizeof sb);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string line(text.substr(0, nl));
        if (line.size() > 1023)
            line.resize(1023);
        if (kivo::storage::raid::SuperblockLineParse(line, &sb) != 0)
            break;
        if (!std::memchr(sb.szUUID, '\0', sizeof sb.szUUID) || !std::memchr(sb.szMdPath, '\0', sizeof sb.szMdPath))
            std::abort();
        if (sb.szMdPath[0] && std::strncmp(sb.szMdPath, "/dev/md", 7) != 0)
            std::abort();
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return 0;
}
