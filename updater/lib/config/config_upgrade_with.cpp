/*
 * Turns the version file and event name into a build number and an event, then walks the tables;
 * bad input returns -1 before a step runs.
 */
#include "config/config_upgrade.h"

extern "C" int UPDTConfigUpgradeWith(const char* szVersionFile, const char* szEvent, int blMigration,
                                     const UPDT_CONFIG_TABLES* pTables)
{
    UPDT_CONFIG_EVENT event;
    unsigned int prevBuild;
    if (UPDTConfigUpgradeArgs(szVersionFile, szEvent, &event, &prevBuild, nullptr, 0) != 0)
        return -1;
    return UPDTRunConfigTablesWith(prevBuild, event, blMigration, pTables);
}
