// Event-log files another platform wrote: their integers would be read in
// the wrong byte order or at the wrong offsets.
#include "steps/common/step_log.h"
#include "steps/migrate/migrate_steps.h"

#include <initializer_list>
#include <unistd.h>

#include "kvlib_log.h"

extern "C" void UPDTRemoveLogDB(void)
{
    for (int logClass : {1, 2, 3, 5, 6, 8, 7}) {
        char szPath[64] = {};
        if (KIVOLogFilePathGet(logClass, szPath, sizeof(szPath)) < 0 || !szPath[0]) {
            UPDT_STEP_LOG(LOG_ERR, "failed to found file path for [%d] ", logClass);
            continue;
        }
        unlink(szPath);
        UPDT_STEP_LOG(LOG_ERR, "unlink [%s]", szPath);
    }
}
