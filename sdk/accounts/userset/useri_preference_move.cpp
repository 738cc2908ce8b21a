/*
 * Moves a user's preference folder from the old name to the new one within the common preference
 * directory.
 */
#include <string>

#include "internal.h"
#include "kivo_cxx/account_change.h"

extern "C" int USERIPreferenceMove(const char *szOldName, const char *szNewName)
{
    if (!szOldName || !szNewName)
        return -1;
    const std::string dir = SZF_USER_PREFERENCE_DIR "/";
    return kivo::accounts::MoveFolder(dir + szOldName, dir + szNewName, true);
}
