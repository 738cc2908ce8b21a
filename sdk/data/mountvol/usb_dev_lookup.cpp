/*
 * Looks up vendor and product names in the USB map, a text table in which a vendor line is
 * followed by its product lines, each indented by a tab. A single pass first seeks the vendor,
 * then searches its block for the product. The names are written as they are found, so szVendor
 * may be filled even when the call returns -1.
 */
#include <cstdio>
#include <cstring>

#include "../../storage/util/internal.h"
#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::storage;
using namespace kivo::storage::mountvol;

namespace {

std::string_view Trimmed(std::string_view s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// With a size of 0 nothing is written, not even a terminator.
void Put(char *szBuf, int cb, std::string_view text)
{
    if (cb > 0)
        CopyCut(szBuf, static_cast<size_t>(cb), text);
}

}  // namespace

extern "C" int KIVOUSBDevLookup(int vendorId, char *szVendor, int cbVendor, int productId, char *szProduct,
                                int cbProduct)
{
    if (!szVendor || !szProduct || cbVendor < 0 || cbProduct < 0) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Root hubs are not looked up: success, with both buffers untouched.
    if (vendorId == USB_VENDOR_ROOT_HUB)
        return 0;
    char vendorKey[24], productKey[24];
    // Keys are padded to four lower-case hex digits, so 0x46d becomes "046d"; the match is
    // case-sensitive.
    std::snprintf(vendorKey, sizeof vendorKey, "%04lx", static_cast<unsigned long>(static_cast<unsigned>(vendorId)));
    std::snprintf(productKey, sizeof productKey, "\t%04lx",
                  static_cast<unsigned long>(static_cast<unsigned>(productId)));
    const std::string_view vKey(vendorKey), pKey(productKey);
    enum { kSeeking, kInVendor, kDone } state = kSeeking;
    int result = -1;
    bool readFailed = false;
    if (!ForEachLine(SZF_USB_MAP, &readFailed, [&](std::string_view line) {
            if (state == kSeeking) {
                // Product lines start with a tab and so cannot be mistaken for a vendor here.
                if (StartsWith(line, vKey)) {
                    Put(szVendor, cbVendor, Trimmed(line.substr(vKey.size())));
                    state = kInVendor;
                }
                return true;
            }
            // An empty or unindented line closes the vendor's block.
            if (line.empty() || line[0] != '\t') {
                result = 0;  // the vendor's block ended: product not listed
            } else if (StartsWith(line, pKey)) {
                Put(szProduct, cbProduct, Trimmed(line.substr(pKey.size())));
                result = 0;
            } else {
                return true;
            }
            // Reached when the product was found or the block ended; returning false stops the
            // reading.
            state = kDone;
            return false;
        })) {
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    if (state == kSeeking)
        KVLIBC_ERR_SET(readFailed ? ERR_READ_FAILED : ERR_NOT_FOUND);
    else if (result != 0)
        KVLIBC_ERR_SET(readFailed ? ERR_READ_FAILED : ERR_NOT_FOUND);
    return result;
}
