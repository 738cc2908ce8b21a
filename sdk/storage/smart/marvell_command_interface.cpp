/*
 * Carries one SMART command code to a disk through SCSI_IOCTL_SEND_COMMAND. The registers from
 * AtaRegsFor are packed behind two length words and a short command header, and the reply is taken
 * from the same block.
 */
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "../util/internal.h"
#include "internal.h"
#include "platform_disk.h"

using namespace kivo::storage;

extern "C" int marvell_command_interface(int fd, int command, char *pBuf)
{
    if (command == SMART_CMD_PROBE) {
        if (PlatformDiskRequest(fd, PLATFORM_SCSI_IOCTL_SEND_COMMAND, nullptr) == 0 || errno == EINVAL)
            return 0;
        KIVO_LOG(LOG_ERR, "marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    AtaRegs regs;
    if (!AtaRegsFor(command, &regs))
        return -1;
    // Idle needs pBuf too, though it returns nothing: its first byte is an input here.
    if ((regs.dataIn || command == SMART_CMD_CHECK_POWER_MODE || command == SMART_CMD_IDLE) && !pBuf)
        return -1;
    unsigned char block[548] = {};
    // The block is 548 bytes, and 540 is what remains after the two four-byte lengths.
    const uint32_t len = 540;
    std::memcpy(block, &len, sizeof len);      // in-length, host order
    std::memcpy(block + 4, &len, sizeof len);  // out-length
    block[8] = 0x0C;
    block[12] = 0x06;
    block[14] = regs.command;
    block[15] = regs.sectorNumber;
    block[16] = regs.feature;
    // For idle the caller chooses the sector count through pBuf[0]; the other commands use the
    // count from AtaRegsFor.
    block[17] = command == SMART_CMD_IDLE ? static_cast<unsigned char>(pBuf[0]) : regs.sectorCount;
    if (PlatformDiskRequest(fd, PLATFORM_SCSI_IOCTL_SEND_COMMAND, block) != 0) {
        KIVO_LOG(LOG_ERR, "marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    // The reply overlays the bytes from offset 14 on, where the registers went out, so the sector
    // count comes back at 17 and a data page starts at 14.
    if (command == SMART_CMD_CHECK_POWER_MODE)
        pBuf[0] = static_cast<char>(block[17]);
    else if (regs.dataIn)
        std::memcpy(pBuf, block + 14, 512);
    return 0;
}
