/*
 * Applies a fan setting chosen by number: the row's key and value are written to SZF_KIVOINFO,
 * then its signal is sent.
 */
#include "kivo_corvd.h"
#include "kivo_external.h"
#include "kvlib_file.h"

namespace {

struct FanRow {
    const char *szKey;
    const char *szValue;
    int sig;
};

// The row's position is the selector, so reordering changes what callers get: 1 is internal "low",
// 4 is EBOX "low".
constexpr FanRow kFanRows[] = {
    {SZK_FAN_CONFIG_TYPE_INTERNAL, "high", KIVO_CORVD_SIG_FAN_INTERNAL},
    {SZK_FAN_CONFIG_TYPE_INTERNAL, "low", KIVO_CORVD_SIG_FAN_INTERNAL},
    {SZK_FAN_CONFIG_TYPE_INTERNAL, "low_stop", KIVO_CORVD_SIG_FAN_INTERNAL},
    {SZK_FAN_CONFIG_TYPE_EBOX, "high", KIVO_CORVD_SIG_FAN_EBOX},
    {SZK_FAN_CONFIG_TYPE_EBOX, "low", KIVO_CORVD_SIG_FAN_EBOX},
};

}  // namespace

extern "C" int KIVOExternalFanTypeSet(int selector)
{
    if (selector < 0 || selector >= static_cast<int>(sizeof kFanRows / sizeof kFanRows[0]))
        return -1;
    const FanRow &row = kFanRows[selector];
    if (KVLIBCFileSetKeyValue(SZF_KIVOINFO, row.szKey, row.szValue, "%s=\"%s\"\n") < 0)
        return -1;
    // The signal follows the write; if it fails, the result is -1 but the new setting stays in the
    // file.
    return KIVOCorvdSignal(row.sig) != 0 ? -1 : 0;
}
