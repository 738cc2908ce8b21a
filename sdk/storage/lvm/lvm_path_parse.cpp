/*
 * Splits a group or volume path into number, group path, group name and volume name:
 * "/dev/vg1/lv1" gives 1, "/dev/vg1", "vg1" and "lv1". The result is built aside, so a refused
 * path leaves pInfo untouched.
 */
#include <cstdio>
#include <cstring>
#include <string_view>

#include "../util/internal.h"
#include "kivo_lvm.h"

extern "C" int KIVOLvmPathParse(const char *szPath, PLVM_PATH_INFO pInfo)
{
    if (!szPath || !pInfo) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    std::string_view p(szPath);
    size_t i = 7;
    if (!kivo::storage::StartsWith(p, "/dev/vg") || p.size() <= i || p[i] < '0' || p[i] > '9') {
        KIVO_LOG(LOG_ERR, "Unsupported vg path: %s", szPath);
        return -1;
    }
    int num = 0;
    // The bound stops after nine significant digits, which keeps num within int; a tenth digit
    // stays in rest and is refused there.
    while (i < p.size() && p[i] >= '0' && p[i] <= '9' && num < 100000000)
        num = num * 10 + (p[i++] - '0');
    std::string_view rest = p.substr(i);
    // A volume name needs 1 to 256 characters, so "/dev/vg1/" is refused.
    if (!rest.empty() && (rest[0] != '/' || rest.size() == 1 || rest.size() - 1 > 256)) {
        KIVO_LOG(LOG_ERR, "Unsupported vg path: %s", szPath);
        return -1;
    }
    LVM_PATH_INFO info = {};
    info.vgNum = num;
    std::snprintf(info.szVGPath, sizeof info.szVGPath, "/dev/vg%d", num);
    std::snprintf(info.szVGName, sizeof info.szVGName, "vg%d", num);
    if (!rest.empty())
        kivo::storage::CopyCut(info.szLVName, sizeof info.szLVName, rest.substr(1));
    *pInfo = info;
    return 0;
}
