// The kernel's USB device list as any text: the scanner finds a device or
// not, its texts stay within their fields, and a lookup that fails leaves
// the caller's record as it was. The list is a file of a tmpfs laid over
// /proc/bus, as the device's kernel would show it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_usb.h"
#include "sdk/data/mountvol/internal.h"

namespace {

bool Terminated(const char* s, size_t cb)
{
    return std::memchr(s, '\0', cb) != nullptr;
}

void Lay()
{
    static bool ready = false;
    if (ready)
        return;
    fuzz::MountMemory("/proc/bus");
    fuzz::Write(SZF_USB_TAB, "sdq=/proc/bus/usb/001/003\nsdr=/proc/bus/usb/002/005\n");
    // Names of the map stand in for the device's own where it has them.
    fuzz::Write(SZF_USB_MAP, "0781  SanDisk Corp.\n\t5567  Cruzer Blade\nabcd  Pad Works\n");
    ready = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kivo::storage::mountvol::UsbListScan scan(1, 3);
    bool found = false;
    size_t pos = 0;
    while (pos < text.size() && !found) {
        size_t nl = text.find('\n', pos);
        nl = nl == std::string_view::npos ? text.size() : nl + 1;
        found = scan.Line(text.substr(pos, nl - pos));
        pos = nl;
    }
    if (!found)
        found = scan.End();
    if (found) {
        const auto& d = scan.Found();
        if (d.bus != 1 || d.devNum != 3 || d.manufacturer.size() > 127 || d.product.size() > 127 ||
            d.serial.size() > 127 || d.driver.size() > 127)
            std::abort();
    }
    Lay();
    fuzz::Write(SZF_USB_DEVICES, text);
    for (const char* name : {"sdq", "sdr"}) {
        USB_DEV_INFO info, before;
        std::memset(&info, 0x5a, sizeof info);
        before = info;
        const int r = KIVOUSBDevGetInfo(name, &info);
        if (r != 0 && r != -1)
            std::abort();
        if (r == -1 && std::memcmp(&info, &before, sizeof info) != 0)
            std::abort();
        if (r == 0 && (!Terminated(info.szDriver, sizeof info.szDriver) ||
                       !Terminated(info.szManufacturer, sizeof info.szManufacturer) ||
                       !Terminated(info.szProduct, sizeof info.szProduct) ||
                       !Terminated(info.szSerial, sizeof info.szSerial) ||
                       !Terminated(info.szUniqueId, sizeof info.szUniqueId) || info.kind != USB_DEV_KIND_DISK))
            std::abort();
    }
    return 0;
}
