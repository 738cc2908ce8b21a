/*
 * Classifies a share name by tests run in order, where the first match decides: external disks, a
 * device without internal disks, system names, then service folders. An ordinary name gives 0, a
 * null one -1.
 */
#include <cstring>
#include <string_view>

#include "kivo_share.h"
#include "kvlib_settings.h"

extern "C" int ShareNameReservedTypeGet(const char *szName)
{
    if (!szName)
        return -1;
    const std::string_view name(szName);
    if (name.starts_with("satashare") || name == "satabackup")
        return KIVO_SHARE_RESERVED_SATA;
    if (name.starts_with("usbshare") || name == "usbbackup")
        return KIVO_SHARE_RESERVED_USB;
    // Since external names are tested first, "usbshare1" stays USB on a device without internal
    // disks, while "homes" there gets the no-disks class.
    if (KVLIBCConfMaxDisksGet() == 0)
        return KIVO_SHARE_RESERVED_NO_DISKS;
    if (name == "home" || name == "homes" || name == "printers" || name == "global")
        return KIVO_SHARE_RESERVED_SYSTEM;
    const bool enclosed = name.size() >= 2 && name.front() == '@' && name.back() == '@';
    // An '@' reserves the name unless one stands at each end: "a@b" and a lone "@" are reserved
    // here, "@x@" is not.
    if (name.find('@') != std::string_view::npos && !enclosed)
        return KIVO_SHARE_RESERVED_SYSTEM;
    if (name == "lost+found" || name == "." || name == "..")
        return KIVO_SHARE_RESERVED_SYSTEM;
    const struct {
        const char *name;
        int services;
    } kServices[] = {
        {"web", KIVO_SHARE_SERVICE_WEB},
        {"music", KIVO_SHARE_SERVICE_MEDIA | KIVO_SHARE_SERVICE_ITUNES},
        {"video", KIVO_SHARE_SERVICE_MEDIA},
        {"photo", KIVO_SHARE_SERVICE_PHOTO},
        {"NetBackup", KIVO_SHARE_SERVICE_NETBKP},
        {"surveillance", KIVO_SHARE_SERVICE_SURVEILLANCE},
    };
    for (const auto &s : kServices) {
        if (name != s.name)
            continue;
        // One supported service is enough. The loop ends at the iTunes bit, so a higher service
        // bit would not be tested.
        for (int bit = 1; bit <= KIVO_SHARE_SERVICE_ITUNES; bit <<= 1)
            if ((s.services & bit) && ShareServiceSupportGet(bit))
                return KIVO_SHARE_RESERVED_SERVICE;
        return 0;
    }
    return 0;
}
