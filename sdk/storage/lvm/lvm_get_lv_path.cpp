/*
 * Finds the first logical volume on a physical volume and writes its device path. It reads the
 * colon-separated listing of pvs line by line, takes the first line whose device matches and whose
 * group and volume names are both filled, and returns -1 when the listing ends without one.
 */
#include <cstdio>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/command.h"

extern "C" int KIVOLvmGetLvPath(const char *szPVPath, char *szLVPath, int cbLVPath)
{
    using namespace kivo::storage::lvm;
    if (!szPVPath || !szLVPath || cbLVPath <= 0)
        return -1;
    kivo::CommandOutput pvs;
    if (!pvs.Start({kPvs, "-o", "pv_name,vg_name,lv_name,origin", "--noheading", "--separator", ":"}))
        return -1;
    // A PV without volumes is listed with an empty volume name: look on.
    for (std::string line; pvs.ReadLine(line);) {
        const size_t a = line.find(':');
        // The PV field whole: /dev/md2 is not /dev/md21.
        const size_t from = line.find_first_not_of(' ');
        // Without a colon, a - from is huge and compare stops at the line's end, so a bare device
        // name still matches and reaches the check below.
        if (from == std::string::npos || line.compare(from, a - from, szPVPath) != 0)
            continue;
        if (a == std::string::npos) {
            KIVO_LOG(LOG_ERR, "szBuf=%s", line.c_str());
            return -1;
        }
        const size_t b = line.find(':', a + 1);
        if (b == std::string::npos) {
            KIVO_LOG(LOG_ERR, "pvg=%s", line.c_str() + a + 1);
            return -1;
        }
        const size_t c = line.find(':', b + 1);
        if (c == std::string::npos) {
            KIVO_LOG(LOG_ERR, "plv=%s", line.c_str() + b + 1);
            return -1;
        }
        // For "  /dev/md2:vg1:lv1:" this gives vg1 and lv1, hence "/dev/vg1/lv1".
        const std::string vg = line.substr(a + 1, b - a - 1), lv = line.substr(b + 1, c - b - 1);
        if (vg.empty() || lv.empty())
            continue;
        std::snprintf(szLVPath, static_cast<size_t>(cbLVPath), "/dev/%s/%s", vg.c_str(), lv.c_str());
        return 0;
    }
    return -1;
}
