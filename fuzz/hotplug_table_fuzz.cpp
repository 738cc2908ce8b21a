// The hot-plug tables as any text: both passes of the device list agree,
// every listed name lies in the buffer, has two characters at least and no
// '/', and its bus and device numbers, when the table gives them, are
// numbers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/driver/setup.h"
#include "kivo_usb.h"

namespace {

// The device files are laid once per process and stay in place for later inputs; the tables are
// rewritten for each one.
void Lay()
{
    static bool ready = false;
    if (ready)
        return;
    for (const char* d : {"/dev/sdq", "/dev/sdr", "/dev/sdg", "/dev/usb1"})
        fuzz::Write(d, "");
    ready = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Lay();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first 0x01 byte ends the USB table and starts the SATA one. Without it, npos makes
    // substr take the whole input and the SATA table is written empty.
    const size_t cut = text.find('\x01');
    fuzz::Write(SZF_USB_TAB, text.substr(0, cut));
    fuzz::Write(SZF_SATA_TAB, cut == std::string::npos ? std::string() : text.substr(cut + 1));
    for (int flags : {USB_ENUM_DISK, USB_ENUM_PRINTER | USB_ENUM_IP, USB_ENUM_ESATA,
                      USB_ENUM_DISK | USB_ENUM_PRINTER | USB_ENUM_IP | USB_ENUM_ESATA}) {
        int needed = -1;
        const int n = KIVOUSBDevEnum(flags, nullptr, 0, &needed);
        if (n < 0 || needed < 0)
            std::abort();
        // Eight guard bytes follow the size the first pass asked for, so a store just past it
        // shows.
        std::vector<char> buf(static_cast<size_t>(needed) + 8, '\x7f');
        int again = -1;
        if (KIVOUSBDevEnum(flags, buf.data(), needed, &again) != n || again != needed)
            std::abort();
        for (size_t i = static_cast<size_t>(needed); i < buf.size(); ++i)
            if (buf[i] != '\x7f')
                std::abort();
        for (int i = 0; i < n; ++i) {
            const char* name = nullptr;
            std::memcpy(&name, buf.data() + static_cast<size_t>(i) * sizeof(char*), sizeof name);
            // The buffer opens with n pointers and the names come after them: with two entries and
            // 8-byte pointers, no name may start before offset 16.
            if (name < buf.data() + static_cast<size_t>(n) * sizeof(char*) || name >= buf.data() + needed)
                std::abort();
            const size_t len = strnlen(name, static_cast<size_t>(buf.data() + needed - name));
            // A length that reaches the end of the needed bytes means the name has no terminator
            // inside them.
            if (name + len >= buf.data() + needed || len < 2 || std::memchr(name, '/', len))
                std::abort();
            int bus = -1, dev = -1;
            if (KIVOUSBIGetNumByName(name, &bus, &dev) == 0 && (bus < 0 || dev < 0))
                std::abort();
        }
        // One byte too few must be refused; a needed size of 0 is skipped, as it would pass -1.
        if (needed > 0 && KIVOUSBDevEnum(flags, buf.data(), needed - 1, &again) != -1)
            std::abort();
    }
    const int sata = KIVOSATADevEnum();
    if (sata != 0 && sata != 1)
        std::abort();
    return 0;
}
