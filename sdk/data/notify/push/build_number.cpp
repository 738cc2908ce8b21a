/*
 * Reads the build number from kVersion; an empty value counts as failure.
 */
#include <string>

#include "../internal.h"
#include "internal.h"

namespace kivo::notify {

bool BuildNumber(std::string& build)
{
    return ReadSetting(kVersion, "buildnumber", build, 16) > 0 && !build.empty();
}

}  // namespace kivo::notify
