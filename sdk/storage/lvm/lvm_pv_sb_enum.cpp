/*
 * Builds a list of the physical volumes that pvs reports and returns their count, 0 with a null
 * list when there are none. Each line becomes one zeroed record, parsed and then pushed; the
 * caller releases the result with KIVOLvmPvSbListFree, and on failure *ppList stays as it was.
 */
#include <cstdlib>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/command.h"

extern "C" int KIVOLvmPvSbEnum(PLVM_PV_SB_LIST *ppList)
{
    using namespace kivo::storage::lvm;
    if (!ppList) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    kivo::CommandOutput pvs;
    if (!pvs.Start({kPvs, "--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"})) {
        KIVO_LOG(LOG_ERR, "Failed to do '%s'", kPvs);
        return -1;
    }
    PLVM_PV_SB_LIST list = nullptr;
    int count = 0;
    for (std::string line; pvs.ReadLine(line);) {
        auto *pv = static_cast<PLVM_PV_SB>(std::calloc(1, sizeof(LVM_PV_SB)));
        if (!pv || KIVOLvmPvParseLine(line.c_str(), pv) != 0 || KIVOLvmPvSbListPush(&list, pv) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to calloc, errno=%m");
            // A failed push has not taken the record, so it is freed apart from the list.
            std::free(pv);
            KIVOLvmPvSbListFree(list);
            return -1;
        }
        ++count;
    }
    *ppList = list;
    return count;
}
