/*
 * Runs the SMART readers, the command interfaces and the raw-value formatting, and checks the
 * decoded results as well as the exact requests sent. Typically a test puts pages and switches by
 * name into a SimDisk behind /dev/sdk, calls the library, then compares the log from Commands().
 * That log grows until ClearCommands(), so a test that compares it whole clears it first or makes
 * its calls on a fresh disk. The raw-value test needs no disk, and the SAS test swaps the
 * transport for a function that answers from global mode pages.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "devroot.h"
#include "kivo_smart.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// A simulated ATA disk at /dev/sdk (no controller link: plain ATA requests).
class SmartDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A link left in /sys/block/sdk would change which command interface is picked, as
        // SocDriverCommandBlocks shows, so the entry goes before the disk is set up.
        RemoveAll("/sys/block/sdk");
        WriteFile("/dev/sdk", "");
        sim = std::make_unique<SimDisk>("sdk");
    }
    void TearDown() override
    {
        // Reset by hand: left to the destructor, the simulator would outlive the removal of its
        // node below.
        sim.reset();
        RemoveAll("/dev/sdk");
        RemoveAll("/sys/block/sdk");
    }
    // Gives a raw descriptor for the tests that call a command interface directly; the caller
    // closes it.
    int Open() { return open("/dev/sdk", O_RDONLY); }
    std::unique_ptr<SimDisk> sim;
};

// A row is the id, two flag bytes with the low one first, current, worst, then the raw bytes. For
// id 194 the first raw byte is 0x28, which is the temperature of 40 expected by the tests that
// share this table.
const std::vector<std::vector<unsigned char>> kAttrs = {
    {1, 0x0F, 0x00, 200, 200, 0, 0, 0, 0, 0, 0},
    {194, 0x22, 0x00, 110, 98, 0x28, 0x00, 0x14, 0x00, 0x3A, 0x00},
};

// Each row is read twice, with and without a thresholds buffer. A bad checksum on the thresholds
// page fails the first kind of read, while a bad one on the values page fails neither.
TEST_F(SmartDisk, ThresholdsChecksumDecidesTheRead)
{
    const struct {
        const char* name;
        bool valuesOk, thresholdsOk;
        int result;
    } cases[] = {
        {"both pages sound", true, true, 0},
        {"thresholds off by one", true, false, -1},
        {"values checksum is not tested", false, true, 0},
    };
    for (const auto& c : cases) {
        sim->Put("smart_values", SmartPage(kAttrs, c.valuesOk));
        sim->Put("smart_thresholds", ThresholdPage({{1, 51}, {194, 0}}, c.thresholdsOk));
        SMART_VALUES values;
        SMART_THRESHOLDS thres;
        // Cleared in each round, so that id 1 and threshold 51 cannot be leftovers from the round
        // before.
        std::memset(&thres, 0, sizeof thres);
        EXPECT_EQ(SmartDataRead("/dev/sdk", &values, &thres), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(thres.rgThres[0].id, 1);
            EXPECT_EQ(thres.rgThres[0].threshold, 51);
        }
        // With no thresholds asked for, the second row succeeds too, which pins its -1 above on
        // the thresholds page alone.
        EXPECT_EQ(SmartDataRead("/dev/sdk", &values, nullptr), 0) << c.name;
    }
    SMART_VALUES values;
    // The path and the values buffer are required. The null thresholds pointer is allowed, so it
    // is not what makes these calls fail.
    EXPECT_EQ(SmartDataRead(nullptr, &values, nullptr), -1);
    EXPECT_EQ(SmartDataRead("/dev/sdk", nullptr, nullptr), -1);
    EXPECT_EQ(SmartDataRead("/dev/sdnone", &values, nullptr), -1);
}

// Two-byte fields lie on the page with the low byte first: 0x34 then 0x12 at offset 364 must come
// out as 0x1234, and the flag bytes 0x32, 0x12 as 0x1232. The raw bytes keep their page order.
TEST_F(SmartDisk, ValuesInHostOrder)
{
    std::string page = SmartPage({{9, 0x32, 0x12, 99, 99, 0x10, 0x27}}, true);
    // These bytes change after SmartPage has built the page and its checksum. The read still
    // succeeds because the values checksum is not tested.
    page[0] = 0x05, page[1] = 0x00;            // revision 5
    page[364] = 0x34, page[365] = 0x12;        // off-line collection time 0x1234
    page[368] = 0x03, page[369] = 0x00;        // capability 3
    sim->Put("smart_values", page);
    SMART_VALUES v;
    ASSERT_EQ(SmartDataRead("/dev/sdk", &v, nullptr), 0);
    EXPECT_EQ(v.revision, 5);
    EXPECT_EQ(v.offlineTime, 0x1234);
    EXPECT_EQ(v.smartCapability, 3);
    EXPECT_EQ(v.rgAttr[0].id, 9);
    EXPECT_EQ(v.rgAttr[0].flags, 0x1232);
    EXPECT_EQ(v.rgAttr[0].raw[0], 0x10);
    EXPECT_EQ(v.rgAttr[0].raw[1], 0x27);
    // A single request shows that a disk which answers at once is not sent the enable command, and
    // that a null thresholds pointer saves the second page read.
    EXPECT_EQ(sim->Commands(), std::vector<std::string>{"HDIO_DRIVE_CMD b0 00 d0 01"});
}

// With SMART off, the first values read fails, the enable request with d8 goes out, and the same
// d0 read is repeated. The caller sees just the final result.
TEST_F(SmartDisk, SmartOffIsSwitchedOnAndReadAgain)
{
    sim->Put("smart_values", SmartPage(kAttrs, true));
    sim->Put("smart_off", "");
    SMART_VALUES v;
    ASSERT_EQ(SmartDataRead("/dev/sdk", &v, nullptr), 0);
    EXPECT_EQ(SmartTemperatureGet(&v), 40);
    EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"HDIO_DRIVE_CMD b0 00 d0 01", "HDIO_DRIVE_CMD b0 01 d8 00",
                                                         "HDIO_DRIVE_CMD b0 00 d0 01"}));
    // Has to be put again, since the successful repeat above means the enable left SMART on. The
    // fail entry then makes the drive command itself fail, so the retry cannot rescue the read.
    sim->Put("smart_off", "");
    sim->Put("fail", "HDIO_DRIVE_CMD\n");
    EXPECT_EQ(SmartDataRead("/dev/sdk", &v, nullptr), -1);
}

// The two getters look up separate ids, 194 and 190, and neither falls back on the other. The
// first raw byte alone counts: 0x1F 0x10 0x2A gives 31, whatever the later bytes hold. When an id
// appears twice the earlier entry wins, so 30 is returned and not 60.
TEST_F(SmartDisk, TemperatureAttributes)
{
    const struct {
        const char* name;
        std::vector<std::vector<unsigned char>> attrs;
        int t194, t190;
    } cases[] = {
        {"first raw byte only", {{194, 0, 0, 1, 1, 0x28, 0x00, 0x14}}, 40, -1},
        {"airflow only", {{190, 0, 0, 1, 1, 0x1F, 0x10, 0x2A}}, -1, 31},
        {"first entry of the id", {{194, 0, 0, 1, 1, 30}, {194, 0, 0, 1, 1, 60}}, 30, -1},
        {"neither", {{5, 0, 0, 1, 1, 30}}, -1, -1},
    };
    for (const auto& c : cases) {
        const std::string page = SmartPage(c.attrs, true);
        SMART_VALUES v;
        // The page is laid straight over the struct, so the lookup is tested without any request
        // to the disk.
        std::memcpy(&v, page.data(), sizeof v);
        EXPECT_EQ(SmartTemperatureGet(&v), c.t194) << c.name;
        EXPECT_EQ(SmartAirflowTemperatureGet(&v), c.t190) << c.name;
    }
    EXPECT_EQ(SmartTemperatureGet(nullptr), -1);
}

// Blanks are trimmed from both ends of the fields, and a field of blanks becomes an empty string.
// The checksum counts only on a signed page: the unsigned row is accepted without a valid one,
// while the signed page damaged below is refused.
TEST_F(SmartDisk, IdentityWordsAndChecksum)
{
    const struct {
        const char* name;
        std::string page;
        int result;
        const char* serial;
        const char* firm;
    } cases[] = {
        {"signed and sound", IdentifyPage("WD-WCC4E1234567", "82.00A82", true), 0, "WD-WCC4E1234567", "82.00A82"},
        {"blanks around text", IdentifyPage("   Z1Z2Z3   ", " SC60 ", true), 0, "Z1Z2Z3", "SC60"},
        {"all blanks", IdentifyPage("", "", true), 0, "", ""},
        {"unsigned, checksum not tested", IdentifyPage("S3Z9NB0K", "RVT01B6Q", false), 0, "S3Z9NB0K", "RVT01B6Q"},
        {"odd length", IdentifyPage("ABC", "1", true), 0, "ABC", "1"},
    };
    for (const auto& c : cases) {
        sim->Put("identify", c.page);
        // Room for 20 characters of serial number and 8 of firmware revision, plus the terminating
        // zero.
        char serial[21], firm[9];
        // The filler exposes a serial that was not written or not terminated, above all in the row
        // of blanks, where the result must be empty.
        std::memset(serial, 'X', sizeof serial);
        EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdk", firm, sizeof firm, serial, sizeof serial), c.result) << c.name;
        EXPECT_STREQ(serial, c.serial) << c.name;
        EXPECT_STREQ(firm, c.firm) << c.name;
    }
    // A signed page whose bytes do not add up to zero.
    std::string bad = IdentifyPage("WD-WCC4E1234567", "82.00A82", true);
    // One flipped bit moves the byte sum by one and leaves the signature in place, so the checksum
    // is what rejects the page.
    bad[30] ^= 0x01;
    sim->Put("identify", bad);
    char serial[21], firm[9];
    // Emptied here so that the message searched for must come from the next call.
    ClearSyslog();
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdk", firm, sizeof firm, serial, sizeof serial), -1);
    EXPECT_TRUE(SyslogContains("Read identify failed"));
    // Buffers too small for the fields.
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdk", firm, 7, serial, sizeof serial), -1);
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdk", firm, sizeof firm, serial, 19), -1);
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdnone", firm, sizeof firm, serial, sizeof serial), -1);
}

// A disk that holds a pidentify page acts as a packet device. The read must then send a1 in place
// of ec, though the caller asks for the identity in the same way as for a disk.
TEST_F(SmartDisk, PacketDeviceGetsIdentifyPacket)
{
    sim->Put("pidentify", IdentifyPage("CDROM123", "1.00", true, true));
    char serial[21], firm[9];
    ASSERT_EQ(SmartFirmAndSerialRead("/dev/sdk", firm, sizeof firm, serial, sizeof serial), 0);
    EXPECT_STREQ(serial, "CDROM123");
    const auto cmds = sim->Commands();
    // Searched for rather than compared as a whole list, because other requests, such as
    // HDIO_GET_IDENTITY, may stand beside it.
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "HDIO_DRIVE_CMD a1 00 00 01"), cmds.end());
    EXPECT_EQ(std::find(cmds.begin(), cmds.end(), "HDIO_DRIVE_CMD ec 00 00 01"), cmds.end());

    // Only a packet device has the two exchanged: an ATA disk asked for
    // identify packet gets that command, and aborts it.
    sim->Remove("pidentify");
    sim->Put("identify", IdentifyPage("ATA1", "F1", true));
    // The log still holds the requests of the packet device, which would spoil the exact
    // comparison below.
    sim->ClearCommands();
    const int fd = Open();
    char page[512];
    EXPECT_EQ(ata_command_interface(fd, SMART_CMD_PIDENTIFY, page), -1);
    EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"HDIO_GET_IDENTITY", "HDIO_DRIVE_CMD a1 00 00 01"}));
    close(fd);
}

// Pairs each command code with the block it must produce. A null block means the code is refused
// before anything reaches the driver, as for idle and the SCSI inquiry. The log read differs: its
// request goes out and the disk fails it. The log address 06 comes from the interface, since the
// buffer passed in is zeroed.
TEST_F(SmartDisk, AtaCommandBlocks)
{
    sim->Put("power_mode", std::string(1, '\x80'));
    const int fd = Open();
    const struct {
        int code;
        int result;
        const char* block;  // NULL: no request
    } cases[] = {
        {SMART_CMD_ENABLE, 0, "HDIO_DRIVE_CMD b0 01 d8 00"},
        {SMART_CMD_CHECK_POWER_MODE, 0, "HDIO_DRIVE_CMD e5 00 00 00"},
        {SMART_CMD_STANDBY, 0, "HDIO_DRIVE_CMD e0 00 00 00"},
        {SMART_CMD_IDLE, -1, nullptr},
        {SMART_CMD_PROBE, 0, "probe"},
        {SMART_CMD_SCSI_INQUIRY, -1, nullptr},
        {SMART_CMD_READ_LOG, -1, "HDIO_DRIVE_CMD b0 06 d5 01"},  // no log page on this disk
    };
    for (const auto& c : cases) {
        sim->ClearCommands();
        char buf[512] = {};
        EXPECT_EQ(ata_command_interface(fd, c.code, buf), c.result) << c.code;
        EXPECT_EQ(sim->Commands(), c.block ? std::vector<std::string>{c.block} : std::vector<std::string>{}) << c.code;
        // This command has no data page; its one-byte answer is handed back in the first byte of
        // the buffer.
        if (c.code == SMART_CMD_CHECK_POWER_MODE) {
            EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x80);
        }
    }
    sim->Put("fail", "probe\n");  // a driver without the request without data
    // A refused probe still counts as success, and it needs no buffer.
    EXPECT_EQ(ata_command_interface(fd, SMART_CMD_PROBE, nullptr), 0);
    close(fd);
}

// The same commands wrapped in a 16-byte SCSI block. The plain request b0 00 d0 01 reappears
// spread out, with the command b0 at byte 14, the feature d0 at byte 4 and the count 01 at byte 6,
// counting from zero. Here a probe succeeds without any request, and the unknown code 12 is
// refused.
TEST_F(SmartDisk, SatCommandBlocks)
{
    sim->Put("smart_values", SmartPage(kAttrs, true));
    // The count form is needed: a plain literal of one zero character would make an empty string.
    sim->Put("power_mode", std::string(1, '\x00'));
    const int fd = Open();
    const struct {
        int code;
        int result;
        const char* cdb;
    } cases[] = {
        {SMART_CMD_READ_VALUES, 0, "SG_IO 85 08 0e 00 d0 00 01 00 00 00 4f 00 c2 00 b0 00"},
        {SMART_CMD_ENABLE, 0, "SG_IO 85 06 0c 00 d8 00 00 00 01 00 4f 00 c2 00 b0 00"},
        {SMART_CMD_CHECK_POWER_MODE, 0, "SG_IO 85 06 2c 00 00 00 00 00 00 00 00 00 00 00 e5 00"},
        {SMART_CMD_IDENTIFY, -1, "SG_IO 85 08 0e 00 00 00 01 00 00 00 00 00 00 00 ec 00"},
        {SMART_CMD_IDLE, -1, nullptr},
        {SMART_CMD_PROBE, 0, nullptr},
        {12, -1, nullptr},
    };
    for (const auto& c : cases) {
        sim->ClearCommands();
        char buf[512];
        // Filled with 0x55 so that the 0 expected for the power mode must have been written by the
        // call. In a zeroed buffer it would pass by itself.
        std::memset(buf, 0x55, sizeof buf);
        EXPECT_EQ(sat_command_interface(fd, c.code, buf), c.result) << c.code;
        EXPECT_EQ(sim->Commands(), c.cdb ? std::vector<std::string>{c.cdb} : std::vector<std::string>{}) << c.code;
        if (c.code == SMART_CMD_READ_VALUES) {
            EXPECT_EQ(static_cast<unsigned char>(buf[2]), 1);  // first attribute id
        }
        if (c.code == SMART_CMD_CHECK_POWER_MODE) {
            EXPECT_EQ(buf[0], 0);  // from the returned registers
        }
    }
    close(fd);
}

// The last four bytes of each block are the same as in a plain ATA request, for example b0 00 d0
// 01 for the values, behind a fixed six-byte head. Unlike the other two interfaces, this one
// accepts idle.
TEST_F(SmartDisk, SocDriverCommandBlocks)
{
    sim->Put("smart_values", SmartPage(kAttrs, true));
    sim->Put("power_mode", std::string(1, '\x40'));
    const int fd = Open();
    const struct {
        int code;
        unsigned char arg;
        const char* block;
    } cases[] = {
        {SMART_CMD_READ_VALUES, 0, "SCSI_IOCTL_SEND_COMMAND 0c 00 00 00 06 00 b0 00 d0 01"},
        {SMART_CMD_READ_THRESHOLDS, 0, "SCSI_IOCTL_SEND_COMMAND 0c 00 00 00 06 00 b0 01 d1 01"},
        {SMART_CMD_IDLE, 0x7F, "SCSI_IOCTL_SEND_COMMAND 0c 00 00 00 06 00 e3 00 00 7f"},
        {SMART_CMD_CHECK_POWER_MODE, 0, "SCSI_IOCTL_SEND_COMMAND 0c 00 00 00 06 00 e5 00 00 00"},
    };
    for (const auto& c : cases) {
        sim->ClearCommands();
        char buf[512] = {};
        // The first buffer byte carries the argument in and, for the power mode, the answer out.
        // For idle, 0x7F here becomes the final 7f of the block.
        buf[0] = static_cast<char>(c.arg);
        // No thresholds page was put on this disk, so that row fails although its request is still
        // sent and logged.
        EXPECT_EQ(marvell_command_interface(fd, c.code, buf), c.code == SMART_CMD_READ_THRESHOLDS ? -1 : 0) << c.code;
        EXPECT_EQ(sim->Commands(), std::vector<std::string>{c.block}) << c.code;
        if (c.code == SMART_CMD_READ_VALUES) {
            EXPECT_EQ(static_cast<unsigned char>(buf[2]), 1);
        }
        if (c.code == SMART_CMD_CHECK_POWER_MODE) {
            EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x40);
        }
    }
    EXPECT_EQ(marvell_command_interface(fd, 10, nullptr), -1);
    close(fd);

    // A disk on the system-on-chip driver is asked through it.
    WriteSysBlock("sdk", "", "", "../../devices/platform/host0/target0:0:0/0:0:0:0");
    // The choice follows from the sysfs link written just above; without that link the same path
    // is served by plain ATA requests.
    EXPECT_EQ(SmartCommandInterfaceGet("/dev/sdk"), marvell_command_interface);
    sim->ClearCommands();
    SMART_VALUES v;
    ASSERT_EQ(SmartDataRead("/dev/sdk", &v, nullptr), 0);
    EXPECT_EQ(SmartTemperatureGet(&v), 40);
    EXPECT_EQ(sim->Commands(), std::vector<std::string>{"SCSI_IOCTL_SEND_COMMAND 0c 00 00 00 06 00 b0 00 d0 01"});
}

// The plain parse joins six raw bytes, low byte first, but takes one byte for ids 194 and 190. The
// parse by format depends on the id as well: 5 and 196 keep two bytes, so 08 00 03 gives 8, and 9
// keeps four. With raw64 the raw bytes stand above worst and current, hence the ending 6364.
TEST(SmartRawValue, Formats)
{
    // id, flags(2), current, worst, raw 0-5, reserved
    const struct {
        std::vector<unsigned char> entry;
        const char* format;
        long long plain, formatted;
    } cases[] = {
        {{9, 0, 0, 99, 98, 0x10, 0x27, 0, 0, 0x01, 0x00, 0x00}, "", 0x100002710LL, 0x2710},
        {{5, 0, 0, 100, 100, 0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}, "", 0x30008LL, 8},
        {{194, 0, 0, 110, 98, 0x28, 0x00, 0x14, 0x00, 0x3A, 0x00, 0x00}, "", 40, 40},
        {{190, 0, 0, 60, 50, 0x21, 0x10, 0x2A, 0, 0, 0, 0}, "", 33, 33},
        {{1, 0, 0, 0x64, 0x63, 1, 2, 3, 4, 5, 6, 7}, "raw64", 0x060504030201LL, 0x0605040302016364LL},
        {{1, 0, 0, 0x64, 0x63, 1, 2, 3, 4, 5, 6, 7}, "hex64", 0x060504030201LL, 0x0605040302016364LL},
        {{240, 0, 0, 0x64, 0x63, 1, 2, 3, 4, 5, 6, 7}, "msec24hour32", 0x060504030201LL, 0x07060504030201LL},
        {{9, 0, 0, 0x64, 0x63, 1, 2, 3, 4, 5, 6, 7}, "msec24hour32", 0x060504030201LL, 0x04030201LL},
        {{196, 0, 0, 1, 1, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, "raw48", 0xFFFFFFLL, 0xFFFF},
    };
    for (const auto& c : cases) {
        SMART_ATTRIBUTE attr;
        // Copies a whole attribute, the reserved byte included, so an entry must be written out in
        // full.
        std::memcpy(&attr, c.entry.data(), sizeof attr);
        char text[32];
        EXPECT_EQ(SmartAttribRawValueParse(text, &attr), c.plain) << int(c.entry[0]) << c.format;
        EXPECT_EQ(std::stoll(text), c.plain);
        EXPECT_EQ(SmartAttribRawValueParseByFormat(text, &attr, c.format), c.formatted) << int(c.entry[0]) << c.format;
        // stoll reads base ten, so this also requires the hex64 format to print decimal digits.
        EXPECT_EQ(std::stoll(text), c.formatted);
    }
    char text[32];
    EXPECT_EQ(SmartAttribRawValueParse(nullptr, nullptr), -1);
    EXPECT_EQ(SmartAttribRawValueParseByFormat(text, nullptr, "raw64"), -1);
}

// A SAS disk's answers, for the SCSI side of the identity and SMART switch.
char g_mode[3][512];
// Counts the mode selects. In g_mode, page 0 holds the current values, page 1 the changeable mask,
// and page 2 receives what the last select wrote.
int g_selected = 0;
// Has the signature of a command interface but ignores the descriptor, which is why the tests can
// pass -1.
int FakeSas(int, int command, char* buf)
{
    switch (command) {
    case SMART_CMD_SCSI_SERIAL: {
        const char page[] = "\x00\x80\x00\x08ZA1B2C3D";
        // Leaves out the literal's own zero: four header bytes, the last being the length 8, and
        // then eight characters.
        std::memcpy(buf, page, sizeof page - 1);
        return 0;
    }
    case SMART_CMD_SCSI_INQUIRY:
        // Copied without a terminating zero, so the reader has to end the string itself.
        std::memcpy(buf + 32, "0004", 4);
        return 0;
    case SMART_CMD_SCSI_MODE_SENSE_CURRENT:
        std::memcpy(buf, g_mode[0], 512);
        return 0;
    case SMART_CMD_SCSI_MODE_SENSE_CHANGEABLE:
        std::memcpy(buf, g_mode[1], 512);
        return 0;
    case SMART_CMD_SCSI_MODE_SELECT:
        std::memcpy(g_mode[2], buf, 512);
        ++g_selected;
        return 0;
    default:
        return -1;
    }
}

// Enabling reads the current page and the changeable mask, merges them and writes the result once.
// In byte 2 the mask 0x1C is cut to 0x10 and the current 0x08 is dropped; in byte 3 the current 2
// becomes 6.
TEST(SmartSas, IdentityAndExceptionReporting)
{
    char firm[9], serial[21];
    ASSERT_EQ(SasSmartFirmAndSerialRead(FakeSas, "/dev/sdk", -1, firm, sizeof firm, serial, sizeof serial), 0);
    EXPECT_STREQ(serial, "ZA1B2C3D");
    EXPECT_STREQ(firm, "0004");
    EXPECT_EQ(SasSmartFirmAndSerialRead(sas_command_interface, "/dev/sdk", -1, firm, sizeof firm, serial,
                                        sizeof serial), -1);

    // The pages are globals, so they are cleared before the bytes that matter are set.
    std::memset(g_mode, 0, sizeof g_mode);
    g_mode[0][2] = 0x10;  // header byte 2
    g_mode[0][3] = 8;     // block descriptor length: the page starts at 12
    g_mode[0][12 + 2] = 0x08;
    g_mode[0][12 + 3] = 0x02;
    g_mode[1][12 + 2] = 0x1C;
    g_mode[1][12 + 3] = 0x0F;
    g_mode[1][12 + 11] = 0xFF;
    g_selected = 0;
    ASSERT_EQ(ScsiSmartEnable(-1, FakeSas), 0);
    EXPECT_EQ(g_selected, 1);
    EXPECT_EQ(g_mode[2][2], 0x00);             // header bit 0x10 cleared
    EXPECT_EQ(g_mode[2][12 + 2], 0x10);        // changeable masked with 0x10
    EXPECT_EQ(g_mode[2][12 + 3], 6);           // report on request
    EXPECT_EQ(g_mode[2][12 + 11], 1);          // report count 1
    EXPECT_EQ(g_mode[2][12 + 10], 0);          // not changeable: the current value
    // The real interface cannot work on descriptor -1, and its failure must be passed on.
    EXPECT_EQ(ScsiSmartEnable(-1, sas_command_interface), -1);
    EXPECT_EQ(sas_command_interface(-1, SMART_CMD_SCSI_TEMPERATURE, firm), -1);
    EXPECT_EQ(SmartDeviceTypeGet("/dev/sdk"), SMART_DEV_ATA);
}

}  // namespace
