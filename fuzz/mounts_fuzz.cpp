// Lines of the kernel's mount table, escapes included: every line parses
// or is refused, and the path and type tests take any field.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdk/storage/fs/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        kivo::storage::MountEntry e;
        if (kivo::storage::ParseMountLine(line, &e)) {
            if (e.dir.size() > line.size() || e.fsname.empty())
                std::abort();
            kivo::storage::PathHolds(e.dir, e.fsname);
            kivo::storage::PathHolds(e.fsname, e.dir);
            (void)kivo::storage::FsTypeBit(e.type);
            if (kivo::storage::DeviceToken(e.fsname).find('/') != std::string::npos)
                std::abort();
        }
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return 0;
}
