/*
 * Reads one line of the physical volume listing that KIVOLvmPvSbEnum requests: path, group name,
 * group uuid and count, separated by bars.
 */
#include <cstdlib>
#include <string>
#include <string_view>

#include "../util/internal.h"
#include "kivo_lvm.h"

extern "C" int KIVOLvmPvParseLine(const char *szLine, PLVM_PV_SB pPv)
{
    using kivo::storage::CopyCut;
    if (!szLine || !pPv) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    std::string_view line(szLine);
    const size_t nl = line.find('\n');
    if (nl != std::string_view::npos)
        line = line.substr(0, nl);
    // The tools indent every line by two blanks.
    line = line.substr(line.size() < 2 ? line.size() : 2);
    std::string_view f[4];
    for (int i = 0; i < 4 && !line.empty(); ++i) {
        const size_t bar = line.find('|');
        // Empty fields keep their place: "/dev/md3|||1" gives an empty group and uuid and a count
        // of 1.
        f[i] = line.substr(0, bar);
        line = bar == std::string_view::npos ? std::string_view() : line.substr(bar + 1);
    }
    CopyCut(pPv->szPVPath, sizeof pPv->szPVPath, f[0]);
    // For other group names szVGPath is not written, so the record should come in zeroed, as
    // KIVOLvmPvSbEnum hands it over.
    if (kivo::storage::StartsWith(f[1], "vg"))
        CopyCut(pPv->szVGPath, sizeof pPv->szVGPath, "/dev/" + std::string(f[1]));
    CopyCut(pPv->szVGUUID, sizeof pPv->szVGUUID, f[2]);
    pPv->pvCount = std::atoi(std::string(f[3]).c_str());
    return 0;
}
