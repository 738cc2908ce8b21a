/*
 * Wraps an ATA command in a SCSI ATA PASS-THROUGH (16) block and sends it through SG_IO.
 * AtaRegsFor supplies the registers; a data page lands directly in pBuf, while the power mode is
 * picked out of the sense data. A probe succeeds without a request to the device.
 */
#include <cstring>
#include <scsi/sg.h>

#include "../util/internal.h"
#include "internal.h"
#include "platform_disk.h"

using namespace kivo::storage;

extern "C" int sat_command_interface(int fd, int command, char *pBuf)
{
    if (command == SMART_CMD_PROBE)
        return 0;
    AtaRegs regs;
    if (command == SMART_CMD_IDLE || !AtaRegsFor(command, &regs)) {
        KIVO_LOG(LOG_ERR, "unknown command:%d \n", command);
        return -1;
    }
    if ((regs.dataIn || command == SMART_CMD_CHECK_POWER_MODE) && !pBuf)
        return -1;
    // Relies on the numbering of the codes: those up to SMART_CMD_READ_LOG are SMART commands,
    // which need 0x4F and 0xC2 in the middle and high address registers. A code of another kind
    // must be numbered above it.
    const bool smart = command <= SMART_CMD_READ_LOG;
    unsigned char cdb[16] = {};
    cdb[0] = 0x85;                                  // ATA PASS-THROUGH (16)
    cdb[1] = regs.dataIn ? (4 << 1) : (3 << 1);     // PIO data-in or non-data
    cdb[2] = 0x0C;                                  // towards the host, length in blocks
    // The power mode comes back in a register, not as data, so the registers must be asked for.
    if (command == SMART_CMD_CHECK_POWER_MODE)
        cdb[2] |= 0x20;                             // return the registers
    if (regs.dataIn)
        cdb[2] |= 0x02;                             // length in the sector count
    cdb[4] = regs.feature;
    cdb[6] = regs.sectorCount;
    cdb[8] = regs.sectorNumber;
    cdb[10] = smart ? 0x4F : 0;
    cdb[12] = smart ? 0xC2 : 0;
    cdb[14] = regs.command;

    unsigned char sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    // In milliseconds, so 20 seconds.
    io.timeout = 20000;
    if (regs.dataIn) {
        // A transfer that comes up short then leaves zeros rather than old caller data.
        std::memset(pBuf, 0, 512);
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.dxfer_len = 512;
        io.dxferp = pBuf;
    } else {
        io.dxfer_direction = SG_DXFER_NONE;
    }
    if (PlatformDiskRequest(fd, PLATFORM_SG_IO, &io) != 0) {
        KIVO_LOG(LOG_ERR, "sat ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    // Descriptor sense has an 8-byte header, and the sector count is byte 5 of the ATA status
    // descriptor behind it: 8 + 5 = 13. The length check makes sure that byte was written.
    if (command == SMART_CMD_CHECK_POWER_MODE && io.sb_len_wr > 13)
        pBuf[0] = static_cast<char>(sense[13]);
    return 0;
}
