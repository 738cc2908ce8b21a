/*
 * Tells from sysfs whether a disk sits on one of the controllers looked for. The disk's "device"
 * link either names a platform host, which answers 1 at once, or leads to the controller's own
 * "device" file, whose id is compared with two known values. A link or id that cannot be read
 * gives -1.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_disk.h"

using namespace kivo::storage;

extern "C" int KIVODiskIsMvSocDriver(const char *szDevPath)
{
    if (!szDevPath) {
        KIVO_LOG(LOG_ERR, "Bad parameter");
        return -1;
    }
    const std::string name(BaseName(szDevPath));
    const std::string link = "/sys/block/" + name + "/device";
    char target[128] = {};
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n < 0) {
        KIVO_LOG(LOG_ERR, "readlink() from %s failed. (%s)", link.c_str(), std::strerror(errno));
        return -1;
    }
    // readlink writes no terminator, so the length comes from its result.
    std::string_view t(target, static_cast<size_t>(n));
    if (t.find("devices/platform/host") != std::string_view::npos)
        return 1;
    const size_t host = t.find("host");
    if (host == std::string_view::npos)
        return 0;
    // The controller's folder is the link target cut before its host component.
    std::string_view controller = t.substr(0, host);
    if (!controller.empty() && controller.back() == '/')
        controller.remove_suffix(1);
    // The link target is relative to the disk's folder: "../../devices/x/host0/y" is cut to
    // "../../devices/x", and the id is read from there.
    const std::string idFile = "/sys/block/" + name + "/" + std::string(controller) + "/device";
    std::string id;
    if (!ReadFirstLine(idFile.c_str(), 15, id))
        return -1;
    return id == "0x7042" || id == "0x6145" ? 1 : 0;
}
