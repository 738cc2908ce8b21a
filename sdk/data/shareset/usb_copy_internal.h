// The keys of the two copy kinds.
#pragma once

namespace kivo::usbcopy {

struct Keys {
    const char *folder;  // destination, in /etc/kivoinfo.conf
    const char *dev;     // medium being applied, in /tmp/usbdiskapplying
    const char *path;
};

// NULL for kinds other than USB and SD.
const Keys *KeysOf(int type);

}  // namespace kivo::usbcopy
