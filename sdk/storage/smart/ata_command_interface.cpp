/*
 * Carries one SMART command code to a disk through the HDIO_DRIVE_CMD request. AtaRegsFor turns
 * the code into register values, which go out in a four-byte header; the reply comes back in the
 * same buffer and is copied to pBuf when the command has a result.
 */
#include <cerrno>
#include <cstring>

#include "../util/internal.h"
#include "internal.h"
#include "platform_disk.h"

using namespace kivo::storage;

extern "C" int ata_command_interface(int fd, int command, char *pBuf)
{
    if (command == SMART_CMD_PROBE) {
        // The probe passes no argument block, so EINVAL also counts as a driver that knows the
        // request.
        if (PlatformDiskRequest(fd, PLATFORM_HDIO_DRIVE_CMD, nullptr) == 0 || errno == EINVAL)
            return 0;
        KIVO_LOG(LOG_ERR, "ata ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    AtaRegs regs;
    if (command == SMART_CMD_IDLE || !AtaRegsFor(command, &regs))
        return -1;
    if ((regs.dataIn || command == SMART_CMD_CHECK_POWER_MODE) && !pBuf)
        return -1;
    if (command == SMART_CMD_IDENTIFY || command == SMART_CMD_PIDENTIFY) {
        // A packet device answers only identify packet device, and the
        // other way round: the driver's stored identify data tells which.
        unsigned char id[512] = {};
        if (PlatformDiskRequest(fd, PLATFORM_HDIO_GET_IDENTITY, id) == 0 && (FromLe16(id) & 0x8000))
            regs.command = command == SMART_CMD_IDENTIFY ? 0xA1 : 0xEC;
    }
    // The header order is command, sector number, feature, sector count, with room for one
    // 512-byte page behind it.
    unsigned char block[4 + 512] = {};
    block[0] = regs.command;
    block[1] = regs.sectorNumber;
    block[2] = regs.feature;
    block[3] = regs.sectorCount;
    if (PlatformDiskRequest(fd, PLATFORM_HDIO_DRIVE_CMD, block) != 0) {
        KIVO_LOG(LOG_ERR, "ata ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    // On return byte 2 holds the sector count register, where the drive reports its power mode.
    if (command == SMART_CMD_CHECK_POWER_MODE)
        pBuf[0] = static_cast<char>(block[2]);
    else if (regs.dataIn)
        std::memcpy(pBuf, block + 4, 512);
    return 0;
}
