/*
 * Walks the device's own tables for a build number already parsed.
 */
#include "config/config_upgrade.h"

extern "C" int UPDTRunConfigTables(unsigned int prevBuild, UPDT_CONFIG_EVENT event, int blMigration)
{
    return UPDTRunConfigTablesWith(prevBuild, event, blMigration, nullptr);
}
