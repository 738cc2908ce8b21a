// The vendor/product name map as any text, asked for any ids with small
// buffers: names always end inside their buffer, and a vendor the map does
// not list leaves both buffers alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/driver/setup.h"
#include "kivo_usb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const int vendor = data[0] << 8 | data[1], product = data[2] << 8 | data[3];
    const int cbVendor = data[4] % 40, cbProduct = data[5] % 40;
    fuzz::Write(SZF_USB_MAP, {reinterpret_cast<const char*>(data + 6), size - 6});
    char v[48], p[48];
    std::memset(v, 'V', sizeof v);
    std::memset(p, 'P', sizeof p);
    const int r = KIVOUSBDevLookup(vendor, v, cbVendor, product, p, cbProduct);
    if (r != 0 && r != -1)
        std::abort();
    // Nothing written past the sizes given.
    for (size_t i = static_cast<size_t>(cbVendor); i < sizeof v; ++i)
        if (v[i] != 'V')
            std::abort();
    for (size_t i = static_cast<size_t>(cbProduct); i < sizeof p; ++i)
        if (p[i] != 'P')
            std::abort();
    const bool vendorWritten = cbVendor > 0 && v[0] != 'V';
    if (vendorWritten && !std::memchr(v, '\0', static_cast<size_t>(cbVendor)))
        std::abort();
    if (cbProduct > 0 && p[0] != 'P' && !std::memchr(p, '\0', static_cast<size_t>(cbProduct)))
        std::abort();
    if (vendor == USB_VENDOR_ROOT_HUB && (r != 0 || v[0] != 'V' || p[0] != 'P'))
        std::abort();
    return 0;
}
