/*
 * Keeps the old event logs only when byte order and alignment both compare as 1; a 0 or -1 from
 * either has UPDTRemoveLogDB delete them, and the step returns 0 both ways.
 */
#include "steps/common/step_log.h"
#include "steps/config_steps.h"
#include "steps/migrate/migrate_steps.h"

extern "C" int MigrateCheckKivoLog(void)
{
    const int endian = IsSameEndian();
    const int align = IsSameMaxAlign();
    if (endian == 1 && align == 1) {
        UPDT_STEP_LOG(LOG_ERR, "[%s] Endian and Alignment of platforms are the same !! Preserve old syslog file.",
                      __func__);
        return 0;
    }
    UPDT_STEP_LOG(LOG_ERR,
                  "[%s] Endian or Alignment of platforms are not the same !! Clean old syslog file (endian: %d, align: %d).",
                  __func__, endian, align);
    UPDTRemoveLogDB();
    return 0;
}
