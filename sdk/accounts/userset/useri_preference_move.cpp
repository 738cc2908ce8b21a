#include <string>

#include "internal.h"

extern "C" int USERIPreferenceMove(const char *szOldName, const char *szNewName)
{
    if (!szOldName || !szNewName)
        return -1;
    const std::string dir = SZF_USER_PREFERENCE_DIR "/";
    return kivo::userset::MoveFolder(dir + szOldName, dir + szNewName, true);
}
