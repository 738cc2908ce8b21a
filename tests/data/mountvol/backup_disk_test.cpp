// The USB backup disk: its partition table and the marker sector.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "devroot.h"
#include "kivo_disk.h"
#include "kivo_usb.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

constexpr const char* kDisk = "/dev/sdq";

// A sparse disk file: sector 0 with one partition entry, and the marker.
void LayDisk(bool signature, unsigned char type, unsigned start, bool marker)
{
    // A leftover file is dropped first, so every case starts from a fresh image and a marker laid
    // by the case before cannot survive.
    RemoveAll(kDisk);
    MakeDiskImage(kDisk, 9);
    unsigned char mbr[512] = {};
    if (signature) {
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
    }
    // The first partition entry starts at byte 446; its type is at offset 4 (450) and its start
    // sector at offset 8 (454), stored low byte first. 16065 is 0x3EC1, so the loop writes C1 3E
    // 00 00.
    mbr[450] = type;
    for (int i = 0; i < 4; ++i)
        mbr[454 + i] = static_cast<unsigned char>(start >> (8 * i));
    const int fd = ::open(kDisk, O_WRONLY);
    // A failed ASSERT returns from this helper alone, which is why it has to be a void function.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, mbr, sizeof mbr, 0), 512);
    if (marker) {
        ASSERT_EQ(::pwrite(fd, KIVO_USB_BKP_SIGNATURE, sizeof KIVO_USB_BKP_SIGNATURE,
                           static_cast<off_t>(KIVO_USB_BKP_SECTOR) * 512),
                  static_cast<ssize_t>(sizeof KIVO_USB_BKP_SIGNATURE));
    }
    ::close(fd);
}

class BackupDisk : public ::testing::Test {
protected:
    // The conf file is emptied instead of removed, so a defaultfs line from the last case cannot
    // choose the id in a later test.
    void TearDown() override
    {
        RemoveAll(kDisk);
        RemoveAll("/dev/sdq1");
        WriteFile("/etc.defaults/kivoinfo.conf", "");
    }
};

TEST_F(BackupDisk, PartitionTableAndMarker)
{
    // The id is set once signature, start and type are accepted, and before the marker is checked:
    // the row without a marker fails yet leaves 1. Rows refused earlier leave 99. Start 16065
    // passes, 2048 does not.
    const struct {
        const char* what;
        bool signature;
        unsigned char type;
        unsigned start;
        bool marker;
        const char* part;       // mkfs of /dev/sdq1, "" none
        const char* defaultFs;  // "defaultfs" of the model, nullptr none
        int result, fsId;       // fsId 99: not set
    } cases[] = {
        {"FAT backup disk", true, 0x0B, 16065, true, "", nullptr, 0, 1},
        {"NTFS backup disk", true, 0x07, 16065, true, "", nullptr, 0, 4},
        {"ext4 backup disk", true, 0x83, 16065, true, "ext4", nullptr, 0, 3},
        {"ext3 backup disk", true, 0x83, 16065, true, "ext3", nullptr, 0, 2},
        {"Linux type, no ext: the model's reiserfs", true, 0x83, 16065, true, "", nullptr, 0, 0},
        {"Linux type, no ext: the model's ext4", true, 0x83, 16065, true, "", "ext4", 0, 3},
        {"Linux type, no ext: the model's vfat is no id", true, 0x83, 16065, true, "", "vfat", 0, -1},
        {"no marker", true, 0x0B, 16065, false, "", nullptr, -1, 1},
        {"modern alignment", true, 0x83, 2048, true, "", nullptr, -1, 99},
        {"other type", true, 0x0C, 16065, true, "", nullptr, -1, 99},
        {"no DOS signature", false, 0x0B, 16065, true, "", nullptr, -1, 99},
    };
    for (const auto& c : cases) {
        LayDisk(c.signature, c.type, c.start, c.marker);
        // LayDisk replaces the whole disk only. Without this, an ext file system made for an
        // earlier row would still be found on the partition.
        RemoveAll("/dev/sdq1");
        if (*c.part) {
            MakeDiskImage("/dev/sdq1", 8);
            MustRun(std::string("mkfs.") + c.part + " -q -F /dev/sdq1 >/dev/null 2>&1");
        }
        WriteFile("/etc.defaults/kivoinfo.conf", c.defaultFs ? std::string("defaultfs=\"") + c.defaultFs + "\"\n" : "");
        unsigned char buf[512];
        // Set again for each row, so 99 afterwards proves that the call did not write the id.
        int fsId = 99;
        EXPECT_EQ(KIVOUSBBkpIsDevBkpDisk(kDisk, buf, &fsId), c.result) << c.what;
        EXPECT_EQ(fsId, c.fsId) << c.what;
    }
}

TEST_F(BackupDisk, UnreadableSectorsAndBadArguments)
{
    unsigned char buf[512];
    int fsId = 99;
    WriteFile(kDisk, std::string(100, '\0'));  // shorter than a sector
    EXPECT_EQ(KIVOUSBBkpIsDevBkpDisk(kDisk, buf, &fsId), -1);
    RemoveAll(kDisk);
    EXPECT_EQ(KIVOUSBBkpIsDevBkpDisk(kDisk, buf, &fsId), -1);
    // Covers both calls above: neither the short read nor the missing disk touched the id.
    EXPECT_EQ(fsId, 99);
    EXPECT_EQ(KIVOUSBBkpIsDevBkpDisk(nullptr, buf, &fsId), -1);
    EXPECT_EQ(KIVOUSBBkpIsDevBkpDisk(kDisk, nullptr, &fsId), -1);
    EXPECT_EQ(KIVOUSBBkpIsDevBkpDisk(kDisk, buf, nullptr), -1);
    // The code read here is the one left by the last of the three calls.
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
