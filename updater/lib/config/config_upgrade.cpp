/*
 * Runs the configuration upgrade on the device's own step tables.
 */
#include "config/config_upgrade.h"

extern "C" int UPDTConfigUpgrade(const char* szVersionFile, const char* szEvent, int blMigration)
{
    return UPDTConfigUpgradeWith(szVersionFile, szEvent, blMigration, nullptr);
}
