// A database directory the system saved on a volume before the upgrade
// becomes the service's data.
#include "steps/common/step_log.h"
#include "steps/pgsql/pgsql_steps.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "kivo_service_link.h"

// Works only from the marker file: its first line is the volume's id, and UPDTGetVolPathByUUID
// turns that into the mount point. If either lookup fails, nothing on disk has been touched yet
// and the marker remains.
extern "C" int RenamePgSQL(void)
{
    using namespace kivo::updt::pgsql;
    char szUUID[512] = {};
    char szVolume[256] = {};
    if (UPDTReadUUID(kMoveMarker, szUUID, sizeof(szUUID)) < 0 ||
        UPDTGetVolPathByUUID(szUUID, szVolume, sizeof(szVolume)) < 0)
        return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
    char szSaved[512], szHome[512], szTarget[512];
    std::snprintf(szSaved, sizeof(szSaved), "%s/@pgsql", szVolume);
    std::snprintf(szHome, sizeof(szHome), "%s/@database", szVolume);
    std::snprintf(szTarget, sizeof(szTarget), "%s/@database/pgsql", szVolume);

    struct stat st;
    if (::stat(szSaved, &st) != 0 || !S_ISDIR(st.st_mode)) {
        UPDT_STEP_LOG(LOG_ERR, "Skip restore pgSQL, because not found [%s]", szSaved);
    } else {
        UPDT_STEP_LOG(LOG_ERR, "Restore pgsql database...");
        ::mkdir(szHome, 0777);
        // Both paths lie under the same mount point, so this is a change of name and not a copy of
        // the data.
        if (::rename(szSaved, szTarget) != 0) {
            // The marker stays: the next configuration upgrade tries again.
            UPDT_STEP_LOG(LOG_ERR, "Can not restore pgSQL, failed to rename [%s] to [%s], errno=%m ", szSaved,
                          szTarget);
            return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, -1);
        }
    }
    // The link is set before the marker goes: a run that stops between the two finds the marker
    // again and repeats the step.
    KIVOServiceLinkSet(kServiceId, szTarget);
    ::unlink(kMoveMarker);
    return UPDT_STEP_RESULT(UPDT_RESULT_ERR_EQ, 0);
}
