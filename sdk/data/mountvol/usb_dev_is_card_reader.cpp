/*
 * Tells whether a block device is the built-in card reader by resolving its sysfs device link and
 * comparing it with the configured path.
 */
#include <climits>
#include <cstdlib>
#include <string>

#include "../../storage/util/internal.h"
#include "internal.h"

using namespace kivo::storage;

extern "C" int KIVOUSBDevIsCardReader(const char *szName)
{
    if (!szName || !*szName)
        return 0;
    const std::string link = std::string("/sys/block/") + szName + "/device";
    char resolved[PATH_MAX];
    if (!::realpath(link.c_str(), resolved))
        return 0;
    std::string reader;
    // An empty line names no card reader.
    if (!ReadFirstLine(SZF_CARD_READER, PATH_MAX, reader) || reader.empty())
        return 0;
    const std::string_view path(resolved);
    if (!StartsWith(path, "/sys"))
        return 0;
    // The configured path lacks the "/sys" prefix, so "/sys/devices/x" is compared as
    // "/devices/x"; anything below the reader matches too.
    return StartsWith(path.substr(4), reader) ? 1 : 0;
}
