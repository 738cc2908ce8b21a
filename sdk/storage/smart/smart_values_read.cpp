/*
 * Reads the SMART values page and stores it with its 16-bit fields in host order. The page goes to
 * a local buffer first, so a failed command leaves pValues untouched.
 */
#include <cstring>

#include "internal.h"

using namespace kivo::storage;

// The page is copied over the structure byte for byte, which works only while these sizes match
// the disk's layout.
static_assert(sizeof(SMART_VALUES) == 512 && sizeof(SMART_THRESHOLDS) == 512 && sizeof(SMART_ATTRIBUTE) == 12);

extern "C" int SmartValuesRead(const char *szDev, int fd, PSMART_VALUES pValues)
{
    if (!pValues)
        return -1;
    const SMART_COMMAND_INTERFACE cmd = SmartCommandInterfaceGet(szDev);
    if (cmd == sas_command_interface)
        return -1;
    unsigned char page[512];
    const int r = cmd(fd, SMART_CMD_READ_VALUES, reinterpret_cast<char *>(page));
    if (r != 0)
        return r;
    std::memcpy(pValues, page, sizeof page);
    // The disk sends its 16-bit fields little-endian; keep them in host order.
    pValues->revision = FromLe16(page + 0);
    pValues->offlineTime = FromLe16(page + 364);
    pValues->smartCapability = FromLe16(page + 368);
    // The entries start at byte 2, and the flags follow the one-byte id: with 12-byte entries,
    // entry 1 has its flags at 2 + 12 + 1 = 15.
    for (int i = 0; i < SMART_ATTR_COUNT; ++i)
        pValues->rgAttr[i].flags = FromLe16(page + 2 + i * SMART_ATTR_SIZE + 1);
    return 0;
}
