// Share-synchronisation tasks are no longer started from the crontab.
#include "steps/common/step_log.h"
#include "steps/config_steps.h"

#include <string>

#include "kivo_cxx/raii.h"
#include "kivo_schedule.h"
#include "kvlib_file.h"
#include "kvlib_settings.h"
#include "kvlib_szlist.h"

namespace {

constexpr const char* kTasks = "/usr/kivo/etc/S2STask.conf";
constexpr const char* kSyncer = "/usr/kivo/bin/s2s_syncer";

}  // namespace

// Reads the task names from the sections of the task file and removes the schedule entry of each.
// The task file itself is only read, and -1 is returned only when the list cannot be allocated.
extern "C" int UpdateDelS2SEntryFromCrontab(void)
{
    if (KVLIBCConfIsSupport("support_s2s") != 1)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    // A plain pointer, captured by reference in freeList, so that the block freed at return is the
    // one pList points to by then.
    PKVLIBSZLIST pList = KVLIBCSzListAlloc(512);
    if (!pList) {
        UPDT_STEP_LOG(LOG_ERR, "Out of memory!!, kivoerr=" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, -1);
    }
    // The listing may replace the block by a larger one.
    kivo::ScopeExit freeList([&] { KVLIBCSzListFree(pList); });
    // A listing that fails is taken as no tasks and does not fail the step.
    if (KVLIBCFileEnumSection(kTasks, &pList) < 0) {
        UPDT_STEP_LOG(LOG_ERR, "Not found S2S tasks!!, kivoerr=" KIVO_ERR_STATE_FMT, KIVO_ERR_STATE_ARGS);
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
    }
    for (int i = 0; i < pList->nItem; ++i) {
        const char* szTask = KVLIBCSzListGet(pList, i);
        if (!szTask)
            continue;
        // The entry is identified by its full command, quotes included: task "docs" gives
        // /usr/kivo/bin/s2s_syncer sync "docs".
        const std::string cmd = std::string(kSyncer) + " sync \"" + szTask + "\"";
        // A failed removal is logged and the remaining tasks still get their turn.
        if (KIVOScheduleRemove(cmd.c_str()) != 0)
            UPDT_STEP_LOG(LOG_ERR, "KIVOScheduleRemove() failed!! szCmd=[%s], kivoerr=" KIVO_ERR_STATE_FMT,
                          cmd.c_str(), KIVO_ERR_STATE_ARGS);
    }
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_COLON, 0);
}
