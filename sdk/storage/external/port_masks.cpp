/*
 * Keeps the port masks in one shared variable and searches blank-separated name lists.
 * PortMasksGet fills the variable from SZF_DEF_KIVOINFO, and PortMasksReset empties it. The USB
 * mask doubles as the mark for "already read".
 */
#include <cstdlib>

#include "../util/internal.h"
#include "internal.h"
#include "kivo_external.h"
#include "kvlib_file.h"

namespace kivo::storage {
namespace {

PortMasks g_masks;

// 1 with the mask, 0 when the key is absent or empty, -1 on a read error.
int ReadMask(const char* key, uint64_t* out)
{
    char value[65] = "";
    // The value is hexadecimal, one bit per disk letter: "c" is 12, bits 2 and 3, which means sdc
    // and sdd.
    const int r = KVLIBCFileGetKeyValue(SZF_DEF_KIVOINFO, key, value, sizeof value, 0);
    if (r <= 0)
        return r;
    *out = std::strtoull(value, nullptr, 16);
    return 1;
}

}  // namespace

bool PortMasksGet(PortMasks* out)
{
    if (g_masks.usb == 0) {
        PortMasks m;
        if (ReadMask("usbportcfg", &m.usb) <= 0) {
            KIVO_LOG(LOG_ERR, "Get %s key from %s Error", "usbportcfg", SZF_DEF_KIVOINFO);
            return false;
        }
        // These three keys are optional; a missing one leaves its mask at 0.
        ReadMask("esataportcfg", &m.esata);
        ReadMask("internalportcfg", &m.internal);
        ReadMask("cacheportcfg", &m.cache);
        g_masks = m;
    }
    *out = g_masks;
    return true;
}

void PortMasksReset()
{
    g_masks = PortMasks{};
}

bool NameInList(std::string_view list, std::string_view name)
{
    if (name.empty())
        return false;
    // A hit inside a longer word does not end the search: in "sdab sda" the name "sda" fails at 0,
    // where 'b' follows, and matches at 5.
    for (size_t pos = list.find(name); pos != std::string_view::npos; pos = list.find(name, pos + 1)) {
        const bool startOk = pos == 0 || list[pos - 1] == ' ';
        const size_t end = pos + name.size();
        const bool endOk = end == list.size() || list[end] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

}  // namespace kivo::storage
