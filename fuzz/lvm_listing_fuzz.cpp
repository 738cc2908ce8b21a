// Lines of the LVM tools' listings (groups, a group's volumes, PVs): every
// field comes out terminated, without the separators, and a group path only
// for a "vg" group.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "sdk/storage/lvm/internal.h"

namespace {

bool Terminated(const char* s, size_t cb)
{
    return std::memchr(s, '\0', cb) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kivo::storage::lvm;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string line(text.substr(0, nl == std::string_view::npos ? nl : nl + 1));
        for (const auto& f : ListingFields(line))
            if (f.empty() || f.find_first_of(" |\n") != std::string::npos)
                std::abort();
        LVM_VG_SB vg;
        std::memset(&vg, 0, sizeof vg);
        if (VgLineParse(line, &vg) &&
            (!Terminated(vg.szName, sizeof vg.szName) || std::strncmp(vg.szPath, "/dev/", 5) != 0))
            std::abort();
        LVM_LV_INFO lv;
        std::memset(&lv, 0, sizeof lv);
        if (LvLineParse(line, "/dev/vg1", &lv) &&
            (!Terminated(lv.szPath, sizeof lv.szPath) || std::strncmp(lv.szPath, "/dev/vg1/", 9) != 0))
            std::abort();
        const std::string cstr(line.c_str());  // the C interface stops at a NUL
        LVM_PV_SB pv;
        std::memset(&pv, 0, sizeof pv);
        if (KIVOLvmPvParseLine(cstr.c_str(), &pv) != 0)
            std::abort();
        if (!Terminated(pv.szPVPath, sizeof pv.szPVPath) || !Terminated(pv.szVGUUID, sizeof pv.szVGUUID) ||
            (pv.szVGPath[0] && std::strncmp(pv.szVGPath, "/dev/vg", 7) != 0) || std::strchr(pv.szPVPath, '|'))
            std::abort();
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return 0;
}
