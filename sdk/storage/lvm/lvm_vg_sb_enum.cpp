/*
 * Runs the volume group listing tool and turns each output line into a record, then fills that
 * record with its physical and logical volumes through two further queries on the group's path.
 * Finished records are prepended to a list that the caller owns and frees with
 * KIVOLvmVgSbListFree. The result is the number of groups, or -1, in which case the partial list
 * is freed and *ppList is untouched.
 */
#include <cstdlib>
#include <string>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_cxx/command.h"
#include "kvlib_error.h"
#include "kvlib_settings.h"

extern "C" int KIVOLvmVgSbEnum(PLVM_VG_SB_LIST *ppList)
{
    using namespace kivo::storage::lvm;
    if (!ppList) {
        KIVO_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (!KVLIBCConfSupportRaid())
        return 0;
    kivo::CommandOutput vgs;
    if (!vgs.Start({kVgs, "--noheading", "-o", "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size", "--separator", "|",
                    "--unit", "b"})) {
        KIVO_LOG(LOG_ERR, "Failed to do '%s'", kVgs);
        return -1;
    }
    PLVM_VG_SB_LIST list = nullptr;
    int count = 0;
    for (std::string line; vgs.ReadLine(line);) {
        PLVM_VG_SB vg = KIVOLvmVgSbAlloc();
        if (!vg) {
            KIVO_LOG(LOG_ERR, "Failed to calloc for '%s', errno=%m", line.c_str());
            KIVOLvmVgSbListFree(list);
            return -1;
        }
        // An unparsable line costs only that line; the other groups are still listed.
        if (!VgLineParse(line, vg)) {
            KIVO_LOG(LOG_ERR, "Failed to parse '%s'", line.c_str());
            KIVOLvmVgSbFree(vg);
            continue;
        }
        // Needs szPath from the parse above, and a pPVList already allocated, since
        // KIVOLvmVgSbEnumPv refuses a null list.
        KIVOLvmVgSbEnumPv(vg->szPath, &vg->pPVList);
        // A failed volume query is tolerated and leaves the group without logical volumes, whereas
        // a group without physical volumes ends the whole enumeration below.
        if (KIVOLvmVgSbEnumLv(vg->szPath, &vg->pLVList) != 0)
            vg->pLVList = nullptr;
        if (!vg->pPVList || vg->pPVList->nItem == 0) {
            KIVO_LOG(LOG_ERR, "Failed to get pv by doing '%s %s'", kVgs, vg->szPath);
            KIVOLvmVgSbFree(vg);
            KIVOLvmVgSbListFree(list);
            return -1;
        }
        auto *node = static_cast<PLVM_VG_SB_LIST>(std::calloc(1, sizeof(LVM_VG_SB_LIST)));
        if (!node) {
            KIVO_LOG(LOG_DEBUG, "Failed to calloc, errno=%m");
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            KIVOLvmVgSbFree(vg);
            KIVOLvmVgSbListFree(list);
            return -1;
        }
        node->pVg = vg;
        // Prepending reverses the tool's order: groups printed as A, B are listed as B, A.
        node->pNext = list;
        list = node;
        ++count;
    }
    // With no groups *ppList is not written, so callers must go by the count.
    if (count > 0)
        *ppList = list;
    return count;
}
