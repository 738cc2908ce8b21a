/*
 * Gets a device's bus and device number from the USB table, where the value stored under its name
 * ends in two decimal path components. The outputs are written only when both parse.
 */
#include <cstdlib>
#include <string_view>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace {

// A decimal of the table's value, nothing else.
bool Decimal(std::string_view s, int *pOut)
{
    // At most nine digits, so the largest value, 999999999, fits an int and atoi cannot overflow.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    *pOut = std::atoi(std::string(s).c_str());
    return true;
}

}  // namespace

extern "C" int KIVOUSBIGetNumByName(const char *szName, int *pBus, int *pDevNum)
{
    if (!szName || !pBus || !pDevNum) {
        KIVO_LOG_FN(LOG_ERR, "parameter error");
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char szValue[255] = "";
    if (KVLIBCFileGetKeyValue(SZF_USB_TAB, szName, szValue, sizeof szValue, 0) <= 0) {
        KIVO_LOG_FN(LOG_ERR, "fail to get the value for key [%s]", szName);
        return -1;
    }
    // .../BUS/DEVICE
    const std::string_view value(szValue);
    // For "/proc/bus/usb/001/004" last is 17 and prev is 13, which gives bus 1 and device 4. The
    // test for last == 0 keeps last - 1 from wrapping round.
    const size_t last = value.rfind('/');
    const size_t prev = last == std::string_view::npos || last == 0 ? std::string_view::npos : value.rfind('/', last - 1);
    int bus = 0, devNum = 0;
    if (prev == std::string_view::npos || !Decimal(value.substr(last + 1), &devNum) ||
        !Decimal(value.substr(prev + 1, last - prev - 1), &bus)) {
        KIVO_LOG_FN(LOG_ERR, "format error, szValue = [%s]", szValue);
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    *pBus = bus;
    *pDevNum = devNum;
    return 0;
}
