/*
 * Reads the current mode page and the mask of its changeable bits, builds a new page from both,
 * and sends it back with a mode select. Bytes the disk does not let change keep their current
 * value, so the select does not ask for something it must refuse.
 */
#include <cstring>

#include "../util/internal.h"
#include "kivo_smart.h"

// Switches on informational-exception reporting through its mode page.
extern "C" int ScsiSmartEnable(int fd, SMART_COMMAND_INTERFACE pfnCmd)
{
    if (!pfnCmd)
        return -1;
    char current[512] = {}, changeable[512] = {}, next[512] = {};
    if (pfnCmd(fd, SMART_CMD_SCSI_MODE_SENSE_CURRENT, current) != 0) {
        KIVO_LOG(LOG_ERR, "sas_command_interface SCSI_MOD_SENSE_CURRENT failed.");
        return -1;
    }
    if (pfnCmd(fd, SMART_CMD_SCSI_MODE_SENSE_CHANGEABLE, changeable) != 0) {
        KIVO_LOG(LOG_ERR, "sas_command_interface SCSI_MOD_SENSE_CHANGABLE failed.");
        return -1;
    }
    std::memcpy(next, current, 64);
    // Bit 4 of this header byte has a meaning only in mode sense, so it is cleared before the data
    // goes back.
    next[2] = static_cast<char>(next[2] & ~0x10);
    // The page follows the 4-byte header and the block descriptors, whose length is in byte 3:
    // with 8 bytes of descriptors it starts at 12.
    const size_t page = 4 + static_cast<unsigned char>(current[3]);
    if (page + 12 > sizeof next)
        return -1;
    // Keeps only bit 4 of the mask, which sets that bit if it may change and clears the others:
    // mask 0x1F gives 0x10, mask 0x08 gives 0. A zero mask keeps the current byte.
    next[page + 2] = changeable[page + 2] ? static_cast<char>(changeable[page + 2] & 0x10) : current[page + 2];
    next[page + 3] = 6;
    for (size_t i = 4; i < 8; ++i)
        next[page + i] = 0;
    next[page + 8] = 0;
    next[page + 9] = 0;
    next[page + 10] = 0;
    next[page + 11] = 1;
    // Puts back the current value of each byte from 3 to 11 whose mask is zero, undoing the
    // settings above where the disk fixes them.
    for (size_t i = 3; i <= 11; ++i)
        if (changeable[page + i] == 0)
            next[page + i] = current[page + i];
    if (pfnCmd(fd, SMART_CMD_SCSI_MODE_SELECT, next) != 0) {
        KIVO_LOG(LOG_ERR, "sas_command_interface SCSI_MODE_SELECT failed.");
        return -1;
    }
    return 0;
}
