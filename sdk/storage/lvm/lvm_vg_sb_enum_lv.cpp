/*
 * Lists the logical volumes of one group by running the group tool with volume columns and parsing
 * each line into a new entry. The list is built privately and handed to the caller only once all
 * lines have parsed, so a failure returns -1 with *ppList unchanged.
 */
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/command.h"
#include "kivo_cxx/run_tool.h"

extern "C" int KIVOLvmVgSbEnumLv(const char *szVGPath, PLVM_LV_INFO *ppList)
{
    using namespace kivo::storage::lvm;
    // The path becomes an argument of its own on the tool's command line, so it has to pass
    // NotAnOption first.
    if (!kivo::NotAnOption(szVGPath) || !ppList)
        return -1;
    kivo::CommandOutput vgs;
    if (!vgs.Start({kVgs, "--noheading", szVGPath, "-o", "lv_name,lv_uuid,lv_size", "--units", "b", "--nosuffix",
                    "--separator", "|"})) {
        KIVO_LOG(LOG_ERR, "Failed to do '%s'", kVgs);
        return -1;
    }
    PLVM_LV_INFO list = nullptr;
    for (std::string line; vgs.ReadLine(line);) {
        PLVM_LV_INFO lv = KIVOLvmLvInfoAlloc();
        if (!lv) {
            KIVO_LOG(LOG_ERR, "Failed to alloc lv info for '%s'", line.c_str());
            KIVOLvmLvInfoListFree(list);
            return -1;
        }
        // Unlike the group listing, one bad line discards everything; lv is not yet linked, so it
        // is freed separately.
        if (!LvLineParse(line, szVGPath, lv)) {
            KIVO_LOG(LOG_ERR, "Failed to get lv_name lv_uuid from '%s'", line.c_str());
            KIVOLvmLvInfoListFree(lv);
            KIVOLvmLvInfoListFree(list);
            return -1;
        }
        KIVOLvmLvInfoListPush(&list, lv);
    }
    *ppList = list;
    return 0;
}
