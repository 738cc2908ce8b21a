/*
 * Lists USB and eSATA device names from two tables into one caller-supplied buffer, or only
 * measures the space they need when no buffer is given. Pointers are packed from the front of the
 * buffer and the names from its end, so callers read it as an array of char pointers. These point
 * into the buffer itself and die with it.
 */
#include <cstring>
#include <fcntl.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

using namespace kivo::storage;
using namespace kivo::storage::mountvol;

namespace {

constexpr int kUsbFlags = USB_ENUM_DISK | USB_ENUM_PRINTER | USB_ENUM_IP;

// Only tries the open; the descriptor is closed again on return.
bool Opens(std::string_view name)
{
    const std::string dev = "/dev/" + std::string(name);
    kivo::UniqueFd fd(::open(dev.c_str(), O_RDONLY | O_CLOEXEC));
    return static_cast<bool>(fd);
}

// Whether a token of the table is listed under the flags.
bool Listed(std::string_view token, int flags, bool sataTable)
{
    // A name holding '/' would lead "/dev/" elsewhere.
    if (token.size() < 2 || token.find('/') != std::string_view::npos)
        return false;
    // The SATA table is scanned only when USB_ENUM_ESATA is set, so the flags need no second look.
    if (sataTable)
        return StartsWith(token, "sd") && Opens(token);
    // Network and printer entries are listed without opening a node; disks below must open.
    if (StartsWith(token, "ip"))
        return (flags & USB_ENUM_IP) != 0;
    if (StartsWith(token, "lp"))
        return (flags & USB_ENUM_PRINTER) != 0;
    if (StartsWith(token, "sd") || StartsWith(token, "usb"))
        return (flags & USB_ENUM_DISK) != 0 && Opens(token);
    return false;
}

}  // namespace

extern "C" int KIVOUSBDevEnum(int flags, void *pBuf, int cbBuf, int *pcbNeeded)
{
    if (!pcbNeeded || !(flags & (kUsbFlags | USB_ENUM_ESATA)) || cbBuf < 0 || (!pBuf && cbBuf > 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *pcbNeeded = 0;
    char *const base = static_cast<char *>(pBuf);
    size_t top = static_cast<size_t>(cbBuf);  // names grow down from here
    int count = 0;
    bool tooSmall = false;
    auto scan = [&](const char *szTable, bool sataTable) {
        bool readFailed = false;
        ForEachLine(szTable, &readFailed, [&](std::string_view line) {
            const std::string_view token = FirstToken(line);
            if (!Listed(token, flags, sataTable))
                return true;
            // A name costs its bytes, its NUL and its pointer.
            const size_t cost = token.size() + 1 + sizeof(char *);
            *pcbNeeded += static_cast<int>(cost);
            // Measuring only: the needed size and the count grow, nothing is written.
            if (!base)
                return ++count, true;
            // Stops at the first name that does not fit, so *pcbNeeded then covers the names up to
            // that one, not the full list.
            if (*pcbNeeded > cbBuf) {
                tooSmall = true;
                return false;
            }
            // With 8-byte pointers "sda" and "sdb" cost 12 bytes each. In a buffer of 24 the names
            // land at 20 and 16 and the pointers at 0 and 8, so both ends just meet; the size test
            // above keeps them from overlapping.
            top -= token.size() + 1;
            std::memcpy(base + top, token.data(), token.size());
            base[top + token.size()] = '\0';
            char *name = base + top;
            std::memcpy(base + static_cast<size_t>(count) * sizeof(char *), &name, sizeof name);
            ++count;
            return true;
        });
        return !readFailed;
    };
    bool ok = true;
    if (flags & kUsbFlags)
        ok = scan(SZF_USB_TAB, false);
    // Appends to the same buffer, with count and top carried over from the USB scan.
    if (ok && !tooSmall && (flags & USB_ENUM_ESATA))
        ok = scan(SZF_SATA_TAB, true);
    if (tooSmall) {
        KIVO_LOG(LOG_ERR, "not enough memory");
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    if (!ok) {
        KVLIBC_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    return count;
}
