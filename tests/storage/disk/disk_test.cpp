/*
 * Tests how disk names are split, built and parsed, and how sectors, sizes, models, temperatures,
 * port numbers, wipe progress and controllers are looked up. Plain files, a loop device and a
 * driver node serve as disks, with files written under /sys, /tmp and /usr/kivo/etc beside them.
 * Most tests are tables of input and expected result; outputs often start with odd values, so a
 * write on failure, or a missing one, shows. The paths are shared by the whole run, so tests write
 * what they need first.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "devroot.h"
#include "kivo_disk.h"
#include "kvlib_error.h"
#include "sdk/storage/external/internal.h"
#include "storage_fixture.h"
#include "tests/fakes/get_key_value.h"

using namespace kivo::test;

namespace {

// Internal bays sda-sdd, eSATA port g (its box disks sdga, sdgb behind a
// port multiplier), USB ports q and r, cache port s.
void StandardPorts()
{
    // Bit n of a mask is the letter n places after a. 0xf covers a to d, 0x40 is bit 6 and so g,
    // 0x30000 is bits 16 and 17 for q and r, and 0x40000 is bit 18 for s.
    WritePortMasks("0x30000", "0x40", "0xf", "0x40000");
    RemoveAll("/sys/class/scsi_host");
    WritePmList("host3", "/dev/sdga,/dev/sdgb");
    // Comes after the masks are written, so that lookups work from them and not from those of an
    // earlier test.
    kivo::storage::PortMasksReset();
}

TEST(DiskPartitionNum, NameAndNumber)
{
    // The number is the run of digits at the end, but zeros at its front stay with the name: sda05
    // gives 5 and sda0, md0 gives 0 and md0. A size of 4 holds sda with its terminator, while
    // sdaaa is cut to sda and reported as -1. A number too large for an int is also -1, though the
    // name is still split off.
    const struct {
        const char* path;
        int cb;
        int num;
        const char* name;
    } cases[] = {
        {"sda", 32, 0, "sda"},          {"sda5", 32, 5, "sda"},         {"md0", 32, 0, "md0"},
        {"md10", 32, 10, "md"},         {"sda10", 32, 10, "sda"},       {"/dev/sdga3", 32, 3, "/dev/sdga"},
        {"/dev/md2", 32, 2, "/dev/md"}, {"sda05", 32, 5, "sda0"},       {"", 32, -1, ""},
        {"5", 32, -1, ""},              {"sdaaa1", 4, -1, "sda"},       {"sda1", 4, 1, "sda"},
        {"sda99999999999", 32, -1, "sda"},
    };
    for (const auto& c : cases) {
        char name[32];
        // The fill leaves no terminator behind by chance, so the string comparison depends on the
        // call writing one.
        std::memset(name, 'X', sizeof name);
        EXPECT_EQ(KIVODiskPartitionNumGet(c.path, name, c.cb), c.num) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    char name[8];
    EXPECT_EQ(KIVODiskPartitionNumGet(nullptr, name, 8), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVODiskPartitionNumGet("sda1", name, 0), -1);
}

TEST(DiskPartitionNum, Remove)
{
    // All digits at the end go, zeros included: /dev/md0 becomes /dev/md, where the split above
    // keeps md0 whole. The size must fit the path as passed in, not the shorter result: /dev/sda5
    // needs 9 + 1 = 10 bytes, although /dev/sda would fit in 9.
    const struct {
        const char* path;
        int cb;
        int result;
        const char* disk;
    } cases[] = {
        {"/dev/sda5", 32, 0, "/dev/sda"}, {"/dev/md0", 32, 0, "/dev/md"}, {"sdga", 32, 0, "sdga"},
        {"/dev/sda5", 10, 0, "/dev/sda"}, {"/dev/sda5", 9, -1, nullptr},  // no room for the terminator
    };
    for (const auto& c : cases) {
        char disk[32] = "unchanged";
        EXPECT_EQ(KIVODiskPartitionNumRemove(c.path, disk, c.cb), c.result) << c.path << " " << c.cb;
        EXPECT_STREQ(disk, c.disk ? c.disk : "unchanged");
    }
    char disk[8];
    EXPECT_EQ(KIVODiskPartitionNumRemove(nullptr, disk, 8), -1);
    EXPECT_EQ(KIVODiskPartitionNumRemove("sda", disk, 0), -1);
}

TEST(DiskSystemDevice, RaidAndPlainModels)
{
    // The answer must be exactly "yes" for the md devices; "Yes" gives the plain partitions sda1
    // and sda3.
    const struct {
        const char* support;
        const char* sys;
        const char* data;
    } cases[] = {{"yes", "/dev/md0", "/dev/md2"}, {"no", "/dev/sda1", "/dev/sda3"}, {"Yes", "/dev/sda1", "/dev/sda3"}};
    for (const auto& c : cases) {
        InstallGetKeyValueAnswer(c.support);
        char sys[32], data[32];
        ASSERT_EQ(KIVODiskSysDevicePathGet(sys, sizeof sys), 0);
        ASSERT_EQ(KIVODiskFirstDataDevicePathGet(data, sizeof data), 0);
        EXPECT_STREQ(sys, c.sys) << c.support;
        EXPECT_STREQ(data, c.data) << c.support;
    }
    // A short buffer is not refused here: 7 bytes hold "/dev/s" and the terminator, and the call
    // still returns 0.
    char cut[7];
    ASSERT_EQ(KIVODiskSysDevicePathGet(cut, sizeof cut), 0);
    EXPECT_STREQ(cut, "/dev/s");
    EXPECT_EQ(KIVODiskSysDevicePathGet(nullptr, 32), -1);
    EXPECT_EQ(KIVODiskFirstDataDevicePathGet(cut, 0), -1);
}

TEST(DiskPathParse, PortsLettersAndPartitions)
{
    StandardPorts();
    // The fields are disk index, kind, box index and partition, with letters counted from 1. For a
    // disk in an eSATA box the port letter gives the box and the letter after it the disk: sdgb5
    // is box 7, disk 2, partition 5. Without a box the box index is 0.
    const struct {
        const char* path;
        DISK_PATH_INFO info;
    } cases[] = {
        {"/dev/sdb3", {2, DISK_KIND_INTERNAL, 0, 3}},
        {"sdb", {2, DISK_KIND_INTERNAL, 0, 0}},
        {"/dev/sdga", {1, DISK_KIND_EBOX, 7, 0}},
        {"sdgb5", {2, DISK_KIND_EBOX, 7, 5}},
        {"/dev/sdg1", {7, DISK_KIND_ESATA, 0, 1}},
        {"/dev/sdq1", {17, DISK_KIND_USB, 0, 1}},
        {"sds", {19, DISK_KIND_CACHE, 0, 0}},
        {"sdz", {26, DISK_KIND_INTERNAL, 0, 0}},  // no port of its own: counted internal
    };
    for (const auto& c : cases) {
        DISK_PATH_INFO info = {-9, -9, -9, -9};
        ASSERT_EQ(KIVODiskPathParse(c.path, &info), 0) << c.path;
        EXPECT_EQ(info.diskIndex, c.info.diskIndex) << c.path;
        EXPECT_EQ(info.diskKind, c.info.diskKind) << c.path;
        EXPECT_EQ(info.eboxIndex, c.info.eboxIndex) << c.path;
        EXPECT_EQ(info.partitionNum, c.info.partitionNum) << c.path;
    }
    ClearSyslog();
    DISK_PATH_INFO info = {-9, -9, -9, -9};
    // An unknown kind of name is logged but still parsed, as an internal disk.
    ASSERT_EQ(KIVODiskPathParse("/dev/kivoboot1", &info), 0);
    EXPECT_EQ(info.diskKind, DISK_KIND_INTERNAL);
    EXPECT_TRUE(SyslogContains("Unknown diskType"));
    // No disk letter, or another family of device: the call fails and leaves the caller's struct
    // alone.
    for (const char* bad : {"/dev/hda1", "/dev/md0", "sd", "sd1"}) {
        DISK_PATH_INFO untouched = {-9, -9, -9, -9};
        EXPECT_EQ(KIVODiskPathParse(bad, &untouched), -1) << bad;
        EXPECT_EQ(untouched.diskIndex, -9);
        EXPECT_EQ(untouched.partitionNum, -9);
    }
    EXPECT_EQ(KIVODiskPathParse(nullptr, &info), -1);
}

TEST(DiskPartitionName, NamesAndPaths)
{
    // Partition numbers start at 1, and a leading /dev/ does not change the resulting name.
    // kivoboot is refused with or without it.
    const struct {
        const char* disk;
        int num;
        int cb;
        const char* name;  // NULL: refused
    } cases[] = {
        {"sda", 5, 32, "sda5"},        {"/dev/sdga", 3, 32, "sdga3"},   {"/dev/md", 10, 32, "md10"},
        {"sda", 0, 32, nullptr},       {"sda", -1, 32, nullptr},        {"/dev/kivoboot", 1, 32, nullptr},
        {"kivoboot", 2, 32, nullptr},  {"sda", 10, 5, nullptr},         // sda10 cut to sda1 would be another device
        {"/dev/", 1, 32, nullptr},
    };
    for (const auto& c : cases) {
        char name[32] = "", path[40] = "";
        EXPECT_EQ(KIVODiskDevicePartitionNameGet(c.disk, c.num, name, c.cb), c.name ? 0 : -1) << c.disk << c.num;
        // Five more bytes make up for "/dev/", so both calls run out of room at the same name.
        // With a size of 5, sda10 needs 6 bytes and its path 11 of the 10 given.
        EXPECT_EQ(KIVODiskDevicePartitionPathGet(c.disk, c.num, path, c.cb + 5), c.name ? 0 : -1) << c.disk << c.num;
        if (c.name) {
            EXPECT_STREQ(name, c.name);
            EXPECT_EQ(std::string(path), std::string("/dev/") + c.name);
        } else {
            EXPECT_STRNE(name, "sda1");
        }
    }
    // With its number and terminator this name takes 42 bytes and would fit the buffer of 64, so
    // the refusal comes from a limit on the name itself.
    const std::string longName(40, 'a');
    char name[64];
    EXPECT_EQ(KIVODiskDevicePartitionNameGet(longName.c_str(), 1, name, sizeof name), -1);
    EXPECT_EQ(KIVODiskDevicePartitionNameGet(nullptr, 1, name, sizeof name), -1);
    EXPECT_EQ(KIVODiskDevicePartitionPathGet("sda", 1, nullptr, 10), -1);
}

TEST(DiskPostfixNumber, GuidTablesAndNumberMaps)
{
    // The lookup takes two steps: the table of the port type turns a device into a GUID, then the
    // map of that type is searched by value for the number. sdq leads to GUID-A and that to 2.
    WriteFile("/tmp/usbguidtab", "sdq=\"GUID-A\"\nsdr=\"GUID-C\"\n");
    WriteFile("/tmp/esataguidtab", "sdg=\"GUID-E\"\n");
    WriteFile("/usr/kivo/etc/usbno_guid.map", "1=GUID-B\n2=GUID-A\nx=GUID-C\n");
    WriteFile("/usr/kivo/etc/esatano_guid.map", "4=GUID-E\n");
    // A failed lookup sets the number to -1 and does not leave the 77. A code of 0 means the error
    // code is not checked for that row.
    const struct {
        const char* dev;
        DISK_PORT_TYPE type;
        int result, number, code;
    } cases[] = {
        {"sdq", DISK_PORT_TYPE_USB, 0, 2, 0},
        {"sdg", DISK_PORT_TYPE_ESATA, 0, 4, 0},
        {"sdr", DISK_PORT_TYPE_USB, -1, -1, 0},               // its number is no number
        {"sdx", DISK_PORT_TYPE_USB, -1, -1, ERR_NOT_FOUND},   // no GUID
        {"sdq", DISK_PORT_TYPE_ESATA, -1, -1, ERR_NOT_FOUND}, // not in that table
        {"sdq", DISK_PORT_TYPE_INTERNAL, -1, -1, ERR_NOT_FOUND},
    };
    for (const auto& c : cases) {
        int number = 77;
        KVLIBCErrSetCode(0);
        EXPECT_EQ(KIVODiskDevGetPostfixNumber(c.dev, &number, c.type), c.result) << c.dev << c.type;
        EXPECT_EQ(number, c.number) << c.dev << c.type;
        if (c.code) {
            EXPECT_EQ(KVLIBCErrGet(), c.code);
        }
    }
    int number = 77;
    EXPECT_EQ(KIVODiskGuidGetPostfixNumber("GUID-B", &number, DISK_PORT_TYPE_USB), 0);
    EXPECT_EQ(number, 1);
    // The start of a stored GUID is no match; the whole value must agree.
    EXPECT_EQ(KIVODiskGuidGetPostfixNumber("GUID-", &number, DISK_PORT_TYPE_USB), -1);
    EXPECT_EQ(number, -1);
    RemoveAll("/usr/kivo/etc/usbno_guid.map");
    EXPECT_EQ(KIVODiskGuidGetPostfixNumber("GUID-B", &number, DISK_PORT_TYPE_USB), -1);
    EXPECT_EQ(KIVODiskDevGetPostfixNumber(nullptr, &number, DISK_PORT_TYPE_USB), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

std::string Sector(char fill)
{
    return std::string(512, fill);
}

TEST(DiskSector, ReadsTheRightSector)
{
    // Three sectors with a fill of their own, so a wrong offset shows as a wrong character. The
    // name works with and without /dev/.
    std::string img = Sector('0') + Sector('1') + Sector('2');
    WriteFile("/dev/sdw", img);
    const struct {
        const char* dev;
        unsigned sector;
        char fill;
    } cases[] = {{"/dev/sdw", 0, '0'}, {"sdw", 1, '1'}, {"/dev/sdw", 2, '2'}};
    for (const auto& c : cases) {
        char buf[512] = {};
        ASSERT_EQ(KIVOReadOneSectorFromDev(c.dev, c.sector, buf), 0) << c.dev << c.sector;
        EXPECT_EQ(std::string(buf, 512), Sector(c.fill));
    }
    char buf[512];
    // Sector 3 is the first one past the end: the open succeeds and the read comes back short,
    // hence ERR_IO and not ERR_OPEN_FAILED.
    EXPECT_EQ(KIVOReadOneSectorFromDev("/dev/sdw", 3, buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_IO);
    EXPECT_EQ(KIVOReadOneSectorFromDev("/dev/sdnone", 0, buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(KIVOReadOneSectorFromDev(nullptr, 0, buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(DiskSector, SectorsPastFourGiBDoNotWrap)
{
    // Sector 8388609 lies at 4 GiB + 512: a 32-bit offset would read sector 1.
    const int fd = open("/dev/sdw", O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string mark = Sector('F'), low = Sector('1');
    // Sector 1 gets another fill, so a wrapped offset would read good data with the wrong bytes
    // and fail the comparison.
    ASSERT_EQ(pwrite(fd, low.data(), 512, 512), 512);
    // The gap before this write becomes a hole, so on file systems with sparse files the image
    // takes little space despite its length.
    ASSERT_EQ(pwrite(fd, mark.data(), 512, 8388609LL * 512), 512);
    close(fd);
    char buf[512];
    ASSERT_EQ(KIVOReadOneSectorFromDev("/dev/sdw", 8388609U, buf), 0);
    EXPECT_EQ(std::string(buf, 512), mark);
    RemoveAll("/dev/sdw");
}

TEST(DiskSector, UsbBackupMarker)
{
    // The marker is 15 characters and a terminator, 16 bytes at the start of the sector. The bytes
    // after it do not count, as the x fill shows. The second row has an X where the terminator
    // belongs, and the third lacks the last character.
    const std::string marker = std::string("U6S5B4B3K2P1M0G") + '\0';
    const struct {
        std::string sector;
        int result;
    } cases[] = {
        {marker + std::string(512 - 16, 'x'), 0},
        {std::string("U6S5B4B3K2P1M0GX") + std::string(496, '\0'), -1},  // marker not ended
        {std::string("U6S5B4B3K2P1M0") + std::string(498, '\0'), -1},
        {Sector('\0'), -1},
    };
    for (const auto& c : cases) {
        // Zeros fill sectors 0 to 16063, so the sector under test is number 16064.
        std::string img(16064 * 512, '\0');
        img += c.sector;
        WriteFile("/dev/sdu", img);
        char buf[512] = {};
        EXPECT_EQ(KIVOUSBBkpSignatureCheck("/dev/sdu", buf), c.result);
        // The caller gets the sector's contents even when the marker does not match.
        EXPECT_EQ(std::string(buf, 512), c.sector);
    }
    // One sector is too short to reach the marker's place, so the check fails on the read.
    WriteFile("/dev/sdu", Sector('\0'));
    char buf[512];
    EXPECT_EQ(KIVOUSBBkpSignatureCheck("/dev/sdu", buf), -1);
    EXPECT_EQ(KIVOUSBBkpSignatureCheck(nullptr, buf), -1);
    RemoveAll("/dev/sdu");
}

// Block devices: an image on a loop device shown as /dev/sdq, a node of a
// disk driver with no disk behind it, and a plain file.
class BlockDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDiskImage("/.devsim/images/sdq.img", 64);
        disk = std::make_unique<LoopDisk>("/.devsim/images/sdq.img", "/dev/sdq");
        ASSERT_TRUE(disk->ok());
        RemoveAll("/dev/sdx");
        // Major 8 belongs to the Linux SCSI disk driver. Opening a node with no disk behind it
        // fails differently from opening a missing path, which lets the library report absence
        // apart from an error.
        ASSERT_EQ(mknod("/dev/sdx", S_IFBLK | 0600, makedev(8, 224)), 0);
        WriteFile("/dev/sdv", Sector('v'));
    }
    void TearDown() override
    {
        disk.reset();
        RemoveAll("/dev/sdx");
        RemoveAll("/dev/sdv");
    }
    // Owns the loop device; TearDown releases it after each test so that the next SetUp can attach
    // it again.
    std::unique_ptr<LoopDisk> disk;
};

TEST_F(BlockDevices, SizesAndPresence)
{
    // The 64 MiB image holds 64 * 1048576 / 512 = 131072 sectors. KIVODiskUSBGetInfo reports the
    // same disk as 64.
    unsigned long long sectors = 0;
    EXPECT_EQ(KIVODiskSizeGet("/dev/sdq", &sectors), 1);
    EXPECT_EQ(sectors, 131072ULL);
    EXPECT_EQ(KIVODiskIsExist("/dev/sdq"), 1);
    unsigned long long mb = 7;
    EXPECT_EQ(KIVODiskUSBGetInfo("sdq", &mb), 0);
    EXPECT_EQ(mb, 64ULL);

    ClearSyslog();
    sectors = 5;
    // The size call knows three outcomes: 1 with a size, 0 for no disk and -1 for an error.
    // Absence leaves the output alone and logs nothing.
    EXPECT_EQ(KIVODiskSizeGet("/dev/sdx", &sectors), 0);  // absent: no disk behind the node
    EXPECT_EQ(sectors, 5ULL);
    EXPECT_EQ(KIVODiskIsExist("/dev/sdx"), 0);
    EXPECT_FALSE(SyslogContains("sdx"));

    EXPECT_EQ(KIVODiskSizeGet("/dev/sdv", &sectors), -1);  // no block device
    EXPECT_TRUE(SyslogContains("Failed to ioctl /dev/sdv"));
    EXPECT_EQ(KIVODiskSizeGet("/dev/sdnone", &sectors), -1);
    // The presence check turns a device that cannot be opened into 0 and keeps -1 for a null path.
    EXPECT_EQ(KIVODiskIsExist("/dev/sdnone"), 0);
    EXPECT_EQ(KIVODiskUSBGetInfo("sdnone", &mb), -1);
    // On failure the size is set to 0, so the 64 from the earlier call does not linger.
    EXPECT_EQ(mb, 0ULL);
    EXPECT_EQ(KVLIBCErrGet(), ERR_IO);
    EXPECT_EQ(KIVODiskSizeGet(nullptr, &sectors), -1);
    EXPECT_EQ(KIVODiskIsExist(nullptr), -1);
}

TEST_F(BlockDevices, DiskInfoOfARunningDisk)
{
    StandardPorts();
    WriteSysBlock("sdq", "running\n", "Model Q   \nsecond line\n");
    SimDisk sim("sdq");
    // A row is the attribute id, two flag bytes, the current and worst values, then the raw bytes.
    // The first raw byte of attribute 194 is the temperature, 0x28 = 40; the 0x14 after it has no
    // part in the result.
    sim.Put("smart_values", SmartPage({{194, 0x22, 0, 100, 100, 0x28, 0x00, 0x14}}, true));
    PDISK_INFO info = nullptr;
    // A partition path is given, yet the record describes the whole disk: szDevPath loses the 1,
    // which is kept in partitionNum.
    ASSERT_EQ(KIVODiskInfoGet("/dev/sdq1", &info), 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->pathInfo.diskIndex, 17);
    EXPECT_EQ(info->pathInfo.diskKind, DISK_KIND_USB);
    EXPECT_EQ(info->pathInfo.partitionNum, 1);
    EXPECT_STREQ(info->szDevPath, "/dev/sdq");
    // The model is the first line of the sysfs text, with its trailing blanks kept.
    EXPECT_STREQ(info->szModel, "Model Q   ");
    EXPECT_EQ(info->ullSize, 64ULL << 20);
    EXPECT_EQ(info->temperature, 40);
    KIVODiskInfoFree(info);
    KIVODiskInfoFree(nullptr);
}

TEST_F(BlockDevices, DiskInfoOfAbsentAndUnknownDisks)
{
    StandardPorts();
    // A marker value that is not dereferenced: finding it unchanged shows that calls returning 0
    // or -1 do not set the pointer, so there is nothing to free after them.
    PDISK_INFO info = reinterpret_cast<PDISK_INFO>(0x1);
    EXPECT_EQ(KIVODiskInfoGet("/dev/sdx", &info), 0);
    EXPECT_EQ(info, reinterpret_cast<PDISK_INFO>(0x1));
    EXPECT_EQ(KIVODiskInfoGet("/dev/hda", &info), -1);
    EXPECT_EQ(KIVODiskInfoGet("/dev/sdv", &info), -1);
    EXPECT_EQ(info, reinterpret_cast<PDISK_INFO>(0x1));
    EXPECT_EQ(KIVODiskInfoGet(nullptr, &info), -1);

    // A disk without model or SMART still gets its record.
    WriteSysBlock("sdq", "offline\n");
    ASSERT_EQ(KIVODiskInfoGet("sdq", &info), 1);
    EXPECT_STREQ(info->szModel, "");
    EXPECT_EQ(info->temperature, -1);
    KIVODiskInfoFree(info);
}

TEST(DiskFacts, RunningStateAndModel)
{
    // The state must be the word running, with or without a newline. Other words, an empty state
    // or a missing folder all mean not running.
    const struct {
        const char* state;
        int running;
    } states[] = {{"running\n", 1}, {"running", 1}, {"offline\n", 0}, {"blocked\n", 0}, {"", 0}};
    for (const auto& s : states) {
        WriteSysBlock("sdm", s.state);
        EXPECT_EQ(DiskIsRunning("/dev/sdm"), s.running) << s.state;
    }
    RemoveAll("/sys/block/sdm");
    EXPECT_EQ(DiskIsRunning("/dev/sdm"), 0);
    EXPECT_EQ(DiskIsRunning(nullptr), 0);

    WriteFile("/dev/sdm", "");
    // The text ends at the first newline and is cut to the buffer: a size of 5 leaves ST40 and the
    // terminator, still a success. An empty model is a failure.
    const struct {
        const char* model;
        int cb, result;
        const char* text;
    } models[] = {{"ST4000VN008-2DR1  \nrest", 64, 0, "ST4000VN008-2DR1  "},
                  {"ST4000VN008", 5, 0, "ST40"},
                  {"", 64, -1, ""}};
    for (const auto& m : models) {
        WriteSysBlock("sdm", "running\n");
        WriteFile("/sys/block/sdm/device/model", m.model);
        char buf[64];
        std::memset(buf, 'X', sizeof buf);
        EXPECT_EQ(KIVODiskLnxDiskGetModel("/dev/sdm", buf, m.cb), m.result) << m.model;
        if (m.result == 0) {
            EXPECT_STREQ(buf, m.text);
        }
    }
    char buf[64];
    RemoveAll("/sys/block/sdm/device/model");
    EXPECT_EQ(KIVODiskLnxDiskGetModel("/dev/sdm", buf, sizeof buf), -1);
    EXPECT_EQ(KIVODiskLnxDiskGetModel("/dev/sdnone", buf, sizeof buf), -1);
    EXPECT_EQ(KIVODiskLnxDiskGetModel("/dev/sdm", buf, 0), -1);
    RemoveAll("/dev/sdm");
}

TEST(DiskFacts, TemperatureFallbacksAndLimits)
{
    WriteFile("/dev/sdt", "");
    // Attribute 194 wins over 190 wherever it stands in the page, and 190 is used if 194 is
    // missing. Only the first raw byte counts: 0x21 = 33 despite the 0x10 behind it. A reading of
    // 201 becomes 0 while 200 passes, and -1 means there is no reading.
    const struct {
        const char* name;
        const char* state;
        std::vector<std::vector<unsigned char>> attrs;
        int temperature;
    } cases[] = {
        {"attribute 194", "running\n", {{194, 0, 0, 100, 100, 0x28, 0x00, 0x14}}, 40},
        {"airflow fallback", "running\n", {{190, 0, 0, 100, 100, 0x21, 0x10}}, 33},
        {"194 before 190", "running\n", {{190, 0, 0, 1, 1, 50}, {194, 0, 0, 1, 1, 45}}, 45},
        {"neither", "running\n", {{9, 0, 0, 1, 1, 50}}, -1},
        {"above 200", "running\n", {{194, 0, 0, 1, 1, 201}}, 0},
        {"200 stays", "running\n", {{194, 0, 0, 1, 1, 200}}, 200},
        {"not running", "offline\n", {{194, 0, 0, 1, 1, 40}}, -1},
    };
    for (const auto& c : cases) {
        WriteSysBlock("sdt", c.state);
        SimDisk sim("sdt");
        sim.Put("smart_values", SmartPage(c.attrs, true));
        EXPECT_EQ(KIVODiskTemperatureGet("/dev/sdt"), c.temperature) << c.name;
        if (std::string(c.state) != "running\n") {
            EXPECT_TRUE(sim.Commands().empty()) << "no request to a disk that is not running";
        }
    }
    WriteSysBlock("sdt", "running\n");
    {
        SimDisk sim("sdt");  // no values page: the read fails
        EXPECT_EQ(KIVODiskTemperatureGet("/dev/sdt"), -1);
    }
    EXPECT_EQ(KIVODiskTemperatureGet(nullptr), -1);
    EXPECT_EQ(DiskSasTemperatureGet("/dev/sdt"), -1);  // no SAS requests on this system
    RemoveAll("/dev/sdt");
}

TEST(DiskProgress, ZeroFillProgressFile)
{
    // Byte counts become whole MiB, rounded down: 5242879 / 1048576 gives 4, one byte short of the
    // total of 5. A missing file is a success and malformed text an error; both leave the two
    // outputs at 99.
    const struct {
        const char* content;  // NULL: no file
        int result;
        unsigned long long done, total;
    } cases[] = {{"1048576/10485760\n", 0, 1, 10}, {"5242879/5242880", 0, 4, 5}, {nullptr, 0, 99, 99},
                 {"5\n", -1, 99, 99},              {"", -1, 99, 99}};
    for (const auto& c : cases) {
        RemoveAll("/tmp/kivodd.sdq");
        if (c.content)
            WriteFile("/tmp/kivodd.sdq", c.content);
        unsigned long long done = 99, total = 99;
        EXPECT_EQ(KIVODiskDDProgressGet("/dev/sdq", &done, &total), c.result) << (c.content ? c.content : "none");
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(total, c.total);
    }
    unsigned long long d, t;
    EXPECT_EQ(KIVODiskDDProgressGet(nullptr, &d, &t), -1);
    // The path is 65 characters long and refused for its length.
    const std::string longDev = "/dev/" + std::string(60, 'a');
    EXPECT_EQ(KIVODiskDDProgressGet(longDev.c_str(), &d, &t), -1);
}

TEST(DiskController, SocDriverByDeviceLink)
{
    // The controller's folder is the path part just before host0, here 0000:00:1f.2, and its file
    // named device holds the id.
    const std::string pci = "../../devices/pci0000:00/0000:00:1f.2/host0/target0:0:0/0:0:0:0";
    // A platform host counts without an id being read, and a link with no host part gives 0, not
    // an error. For a PCI host the id decides, so a missing or empty id file gives -1.
    const struct {
        const char* name;
        std::string link;
        const char* id;  // content of the controller's device file, NULL: none
        int result;
    } cases[] = {
        {"platform host", "../../devices/platform/host0/target0:0:0/0:0:0:0", nullptr, 1},
        {"soc id 7042", pci, "0x7042\n", 1},
        {"soc id 6145", pci, "0x6145\n", 1},
        {"other controller", pci, "0x2922\n", 0},
        {"no host component", "../../devices/virtual/block/x", nullptr, 0},
        {"no id file", pci, nullptr, -1},
        {"empty id file", pci, "", -1},
    };
    for (const auto& c : cases) {
        // Clears the id file of the row before; otherwise the "no id file" row would still find
        // one.
        RemoveAll("/sys/devices");
        WriteSysBlock("sdc", "", "", c.link);
        if (c.id)
            WriteFile("/sys/devices/pci0000:00/0000:00:1f.2/device", c.id);
        EXPECT_EQ(KIVODiskIsMvSocDriver("/dev/sdc"), c.result) << c.name;
    }
    RemoveAll("/sys/block/sdc");
    EXPECT_EQ(KIVODiskIsMvSocDriver("/dev/sdc"), -1);
    EXPECT_EQ(KIVODiskIsMvSocDriver(nullptr), -1);
}

}  // namespace
