/*
 * Describes one USB device by name. The name is mapped to a bus and device number, the kernel's
 * device list is scanned for that pair, and the fields found are copied into the caller's record.
 * Vendor and product names from the USB map then replace the device's own strings where there are
 * any. The record is written only once the device has been found.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::storage;
using namespace kivo::storage::mountvol;

namespace {

// Judges by the name's prefix alone, not by the interface class the device reports.
int KindOf(std::string_view name)
{
    if (StartsWith(name, "lp"))
        return USB_DEV_KIND_PRINTER;
    if (StartsWith(name, "ip"))
        return USB_DEV_KIND_IP;
    if (StartsWith(name, "sd") || StartsWith(name, "usb"))
        return USB_DEV_KIND_DISK;
    return USB_DEV_KIND_OTHER;
}

}  // namespace

extern "C" int KIVOUSBDevGetInfo(const char *szName, PUSB_DEV_INFO pInfo)
{
    if (!szName || !pInfo) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A name holding a slash is not probed as a node under /dev.
    if (!std::strchr(szName, '/')) {
        const std::string dev = std::string("/dev/") + szName;
        // Only a missing medium ends the call; other open errors are ignored, as the data below
        // does not come from the node.
        kivo::UniqueFd fd(::open(dev.c_str(), O_RDONLY | O_CLOEXEC));
        // A card reader or drive without a medium is no failure to report.
        if (!fd && errno == ENOMEDIUM)
            return -1;
    }
    int bus = 0, devNum = 0;
    if (KIVOUSBIGetNumByName(szName, &bus, &devNum) != 0) {
        KIVO_LOG_FUNC(LOG_ERR, "get devnum & busnum for [%s]", szName);
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Keeps its state from line to line, so one object has to see the lines in order.
    UsbListScan scan(bus, devNum);
    bool found = false, readFailed = false;
    if (!ForEachLine(SZF_USB_DEVICES, &readFailed, [&](std::string_view line) {
            found = scan.Line(line);
            return !found;
        })) {
        KIVO_LOG(LOG_ERR, "failed to open %s, errno=%m", SZF_USB_DEVICES);
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // The list may end with the wanted device, so the scan gets a last chance to report it. After
    // a read error that is not tried.
    if (!found && !readFailed)
        found = scan.End();
    if (!found) {
        KVLIBC_ERR_SET(readFailed ? ERR_READ_FAILED : ERR_NO_RECORD);
        return -1;
    }
    // Refers into scan, which has to stay alive while the fields are copied.
    const UsbDevice &d = scan.Found();
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->kind = KindOf(szName);
    pInfo->bus = d.bus;
    pInfo->level = d.level;
    pInfo->devNum = d.devNum;
    pInfo->speed = d.speed;
    pInfo->ifClass = d.ifClass;
    pInfo->ifSubClass = d.ifSubClass;
    pInfo->port = d.port;
    pInfo->vendorId = d.vendorId;
    pInfo->productId = d.productId;
    pInfo->nInterfaces = d.nInterfaces;
    CopyCut(pInfo->szDriver, sizeof pInfo->szDriver, d.driver);
    CopyCut(pInfo->szManufacturer, sizeof pInfo->szManufacturer, d.manufacturer);
    CopyCut(pInfo->szProduct, sizeof pInfo->szProduct, d.product);
    CopyCut(pInfo->szSerial, sizeof pInfo->szSerial, d.serial);
    // Both start empty, so the lookup's result can be ignored: a name it does not write leaves the
    // device's own string in place.
    char szVendor[sizeof pInfo->szManufacturer] = "", szProduct[sizeof pInfo->szProduct] = "";
    // The map's names, where it lists them, over the device's own strings.
    KIVOUSBDevLookup(d.vendorId, szVendor, sizeof szVendor, d.productId, szProduct, sizeof szProduct);
    if (szVendor[0])
        CopyCut(pInfo->szManufacturer, sizeof pInfo->szManufacturer, szVendor);
    if (szProduct[0])
        CopyCut(pInfo->szProduct, sizeof pInfo->szProduct, szProduct);
    // Ids 0x12 and 0xabcd with serial "77" give "0012:abcd:77". Without ids or a serial the field
    // stays empty from the memset above.
    if (d.haveIds && !d.serial.empty())
        std::snprintf(pInfo->szUniqueId, sizeof pInfo->szUniqueId, "%04lx:%04lx:%s",
                      static_cast<unsigned long>(d.vendorId), static_cast<unsigned long>(d.productId), d.serial.c_str());
    return 0;
}
