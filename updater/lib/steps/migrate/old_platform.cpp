/*
 * Asks for the platform name in kOldInfo; a failed query or an empty name gives false.
 */
#include "steps/migrate/internal.h"
#include "kivo_system.h"

namespace kivo::updater::migrate {

bool OldPlatform(char (&szPlatform)[32])
{
    return KIVOSystemPlatformGet(kOldInfo, szPlatform, sizeof(szPlatform)) >= 0 && szPlatform[0];
}

}  // namespace kivo::updater::migrate
