// The simulated disk: answers the drive requests from the pages in its
// folder and records every command block it was sent (see platform_disk.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <scsi/sg.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform_disk.h"

namespace {

// Finds the disk's folder through the descriptor's /proc link, keeping only the part after the
// last slash. An empty result means the link could not be read or no such folder exists;
// PlatformDiskRequest turns that into ENOTTY.
std::string DiskDir(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[512];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return {};
    // readlink does not terminate its result, so the returned length bounds the string.
    std::string path(target, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = std::string(PLATFORM_SIM_DISK_DIR) + "/" + name;
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

// Copies the first len bytes; a longer file is accepted. A missing or short file leaves out
// untouched, which the power mode default and the second try in Identify rely on.
bool ReadPage(const std::string& file, unsigned char* out, size_t len)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < len)
        return false;
    std::memcpy(out, data.data(), len);
    return true;
}

bool Exists(const std::string& file)
{
    struct stat st;
    return ::stat(file.c_str(), &st) == 0;
}

// The whole line must equal the name. Without a fail file no line is read and nothing is listed.
bool FailListed(const std::string& dir, const char* what)
{
    std::ifstream in(dir + "/fail");
    for (std::string line; std::getline(in, line);)
        if (line == what)
            return true;
    return false;
}

// Callers record before they look at the fail list, so a refused command is logged too. A check
// power mode block with zero arguments appends "HDIO_DRIVE_CMD e5 00 00 00".
void Record(const std::string& dir, const char* name, const unsigned char* block, size_t len)
{
    std::string line = name;
    // Room for a blank, two hex digits and the terminator.
    char hex[4];
    for (size_t i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", block[i]);
        line += hex;
    }
    line += "\n";
    std::ofstream(dir + "/commands", std::ios::app) << line;
}

// The drive itself: 0 with data filled (512 bytes) or *pCount set, or an errno.
int Drive(const std::string& dir, unsigned char cmd, unsigned char feature, unsigned char* data,
          unsigned char* pCount)
{
    // Byte 1 is the high byte of little-endian word 0, so 0x80 tests its bit 15. An identify page
    // takes precedence: a folder holding both pages is not a packet device.
    const bool packet = [&] {
        unsigned char id[512];
        return !Exists(dir + "/identify") && ReadPage(dir + "/pidentify", id, sizeof id) && (id[1] & 0x80);
    }();
    switch (cmd) {
    // SMART: the feature register selects the operation.
    case 0xB0:
        switch (feature) {
        // Enable succeeds even when smart_off is already gone, as the result of unlink is not
        // looked at.
        case 0xD8:
            ::unlink((dir + "/smart_off").c_str());
            return 0;
        case 0xD0:
            if (Exists(dir + "/smart_off"))
                return EIO;
            return data && ReadPage(dir + "/smart_values", data, 512) ? 0 : EIO;
        case 0xD1:
            if (Exists(dir + "/smart_off"))
                return EIO;
            return data && ReadPage(dir + "/smart_thresholds", data, 512) ? 0 : EIO;
        case 0xD5:
            return data && ReadPage(dir + "/smart_log6", data, 512) ? 0 : EIO;
        default:
            return EIO;
        }
    case 0xE5: {
        // ReadPage leaves this default in place when there is no power_mode file.
        unsigned char mode = 0xFF;
        ReadPage(dir + "/power_mode", &mode, 1);
        if (pCount)
            *pCount = mode;
        return 0;
    }
    // Accepted without touching power_mode, so a later 0xE5 still answers what the file says.
    case 0xE3:
    case 0xE0:
        return 0;
    case 0xEC:  // a packet device aborts identify device
        return !packet && data && ReadPage(dir + "/identify", data, 512) ? 0 : EIO;
    case 0xA1:
        return packet && data && ReadPage(dir + "/pidentify", data, 512) ? 0 : EIO;
    default:
        return EIO;
    }
}

// Sets errno and gives the -1 that the request handlers return. Drive returns the bare errno value
// instead, and its callers pass it through here.
int DiskFail(int e)
{
    errno = e;
    return -1;
}

// Unlike Drive, this falls back to the packet page by itself, so one request serves both sorts of
// disk. arg must have room for 512 bytes.
int Identify(const std::string& dir, void* arg)
{
    Record(dir, "HDIO_GET_IDENTITY", nullptr, 0);
    if (FailListed(dir, "HDIO_GET_IDENTITY"))
        return DiskFail(EIO);
    auto* out = static_cast<unsigned char*>(arg);
    if (ReadPage(dir + "/identify", out, 512) || ReadPage(dir + "/pidentify", out, 512))
        return 0;
    return DiskFail(EIO);
}

// arg holds the four header bytes and, for a command with data, 512 more from b + 4. On failure
// the header stays as the caller sent it.
int DriveCmd(const std::string& dir, void* arg)
{
    auto* b = static_cast<unsigned char*>(arg);
    Record(dir, "HDIO_DRIVE_CMD", b, 4);
    if (FailListed(dir, "HDIO_DRIVE_CMD"))
        return DiskFail(EIO);
    // Header: command, sector number, feature, sector count; the driver
    // returns status, error and the sector count in bytes 0 to 2.
    unsigned char count = b[3];
    // Check power mode returns its answer in the count, so a non-zero count there does not
    // announce a data page.
    const bool data = b[3] != 0 && b[0] != 0xE5;
    const int e = Drive(dir, b[0], b[2], data ? b + 4 : nullptr, &count);
    if (e)
        return DiskFail(e);
    b[0] = 0x50;
    b[1] = 0;
    // Drive changes count only for check power mode; other commands get their own sector count
    // back.
    b[2] = count;
    return 0;
}

// Takes a 16-byte ATA pass-through block: feature in byte 4, sector count in byte 6, command in
// byte 14.
int SgIo(const std::string& dir, void* arg)
{
    auto* io = static_cast<sg_io_hdr_t*>(arg);
    if (io->interface_id != 'S' || !io->cmdp || io->cmd_len != 16)
        return DiskFail(EINVAL);
    const unsigned char* c = io->cmdp;
    Record(dir, "SG_IO", c, 16);
    if (FailListed(dir, "SG_IO"))
        return DiskFail(EIO);
    unsigned char count = c[6];
    // A page is offered only for a transfer from the device of at least 512 bytes. Otherwise data
    // is null and commands that must fill a page fail with EIO, so a short caller buffer is not
    // overrun.
    unsigned char* data = io->dxfer_direction == SG_DXFER_FROM_DEV && io->dxfer_len >= 512
                              ? static_cast<unsigned char*>(io->dxferp)
                              : nullptr;
    if (const int e = Drive(dir, c[14], c[4], data, &count))
        return DiskFail(e);
    io->status = 0;
    io->sb_len_wr = 0;
    // Bit 0x20 of byte 2 asks for the ATA registers back in the sense data, the only way the count
    // reaches the caller here. The 22 bytes are an 8-byte sense header and a 14-byte descriptor.
    if ((c[2] & 0x20) && io->sbp && io->mx_sb_len >= 22) {
        // Descriptor sense with the ATA return descriptor.
        std::memset(io->sbp, 0, 22);
        io->sbp[0] = 0x72;
        io->sbp[7] = 14;
        io->sbp[8] = 0x09;
        // Length of the descriptor after its first two bytes: 14 - 2 = 12.
        io->sbp[9] = 0x0c;
        // Byte 5 of the descriptor, which begins at 8, is the sector count: 8 + 5 = 13.
        io->sbp[13] = count;
        io->sb_len_wr = 22;
    }
    return 0;
}

// The command block starts at byte 8 of arg, after two 4-byte lengths. Its bytes 6, 8 and 9 are
// therefore b[14] (command), b[16] (feature) and b[17] (count).
int ScsiSend(const std::string& dir, void* arg)
{
    auto* b = static_cast<unsigned char*>(arg);
    Record(dir, "SCSI_IOCTL_SEND_COMMAND", b + 8, 10);
    if (FailListed(dir, "SCSI_IOCTL_SEND_COMMAND"))
        return DiskFail(EIO);
    unsigned char count = b[17];
    // Commands without a data page answer nothing into it: never hand
    // back what the stack held.
    unsigned char page[512] = {};
    // For 0xE3 the count is a timer value and for 0xE5 an answer, so neither means that a page
    // follows.
    const bool data = b[14] != 0xE5 && b[17] != 0 && b[14] != 0xE3;
    if (const int e = Drive(dir, b[14], b[16], data ? page : nullptr, &count))
        return DiskFail(e);
    // The page is written over the command bytes from b + 14, so arg needs 14 + 512 = 526 bytes
    // when data is returned.
    if (data)
        std::memcpy(b + 14, page, 512);
    else
        b[17] = count;
    return 0;
}

}  // namespace

extern "C" int PlatformDiskRequest(int fd, unsigned long request, void* arg)
{
    const std::string dir = DiskDir(fd);
    if (dir.empty())
        return DiskFail(ENOTTY);
    // Handled before the switch, so a null arg acts as the probe whatever the request number, and
    // no handler sees a null arg.
    if (!arg) {
        Record(dir, "probe", nullptr, 0);
        return FailListed(dir, "probe") ? DiskFail(EINVAL) : 0;
    }
    switch (request) {
    case PLATFORM_HDIO_GET_IDENTITY:
        return Identify(dir, arg);
    case PLATFORM_HDIO_DRIVE_CMD:
        return DriveCmd(dir, arg);
    case PLATFORM_SG_IO:
        return SgIo(dir, arg);
    case PLATFORM_SCSI_IOCTL_SEND_COMMAND:
        return ScsiSend(dir, arg);
    default:
        return DiskFail(ENOTTY);
    }
}
