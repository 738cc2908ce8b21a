// USB and eSATA disks: disk images on loop devices shown as /dev/sdq and
// /dev/sdg with their partitions, real ext4, ext2 and NTFS file systems
// mounted under the external volume roots (this kernel has no vfat: the VM
// test mounts one); naming rules over fixture mount tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/vfs.h>
#include <vector>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_fs.h"
#include "kivo_mount_vol.h"
#include "kivo_share.h"
#include "kivo_space.h"
#include "kivo_usb.h"
#include "kvlib_error.h"
#include "kvlib_unicode.h"
#include "storage_fixture.h"

using namespace kivo::test;
namespace fs = std::filesystem;

namespace {

// The first device is bus 01, device 3, which the USB table written in SetUp names as
// /proc/bus/usb/001/003. The second device has no serial number and no line in that table.
const char kExternalDevices[] =
    "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
    "P:  Vendor=0781 ProdID=5567 Rev= 1.00\n"
    "S:  SerialNumber=4C530001\n"
    "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
    "T:  Bus=01 Lev=01 Prnt=01 Port=01 Cnt=02 Dev#=  4 Spd=480  MxCh= 0\n"
    "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n";

// The share and user caches key their records by upper-cased names; where
// this build's ICU data cannot upper-case them, no share can be looked up.
bool ShareCacheCanBeBuilt()
{
    // A result of 0 or less counts as no conversion. One ASCII letter is enough to tell, since
    // even that goes through the conversion data.
    char out[8];
    return KVLIBCUnicodeUTF8StrUpper("a", out, sizeof out) > 0;
}
constexpr const char* kNoShareCache = "names cannot be upper-cased on this build, so no share cache can be built";

void ResetTables()
{
    // These tables decide names, numbers and writability, so one left by another test would change
    // the results expected here. Fixtures write again only what they need.
    for (const char* f : {SZF_USB_TAB, SZF_SATA_TAB, SZF_CARD_READER, SZF_USB_GUID_TAB, SZF_ESATA_GUID_TAB,
                          SZF_USB_DISK_APPLYING, SZF_SHARE_RIGHT_MAP, "/usr/kivo/etc/usbno_guid.map",
                          "/usr/kivo/etc/esatano_guid.map", "/sys/block", "/tmp/space"})
        RemoveAll(f);
    UseModelPortMasks();
}

// The real disks of one device: a USB stick with three partitions (ext4,
// FAT, NTFS) and an eSATA disk with one.
class ExternalDisks : public ::testing::Test {
protected:
    // Both disks are built once for the whole suite and shared by its tests, so a test must leave
    // their mounts and contents as it found them. The tables are cheap and are rewritten before
    // each test.
    static void SetUpTestSuite()
    {
        ResetTables();
        // Start and length are in 512-byte sectors and the partitions touch: 2048 + 40960 = 43008,
        // and 43008 + 20480 = 63488. The last one ends at 104448, inside the 131072 sectors of a
        // 64 MiB disk.
        usb_ = new PartitionedDisk("sdq", 64,
                        {{2048, 40960, "83", "ext4", "/volumeUSB1/usbshare1-1"},
                         {43008, 20480, "83", "ext2", "/volumeUSB1/usbshare1-2"},
                         {63488, 40960, "7", "ntfs", "/volumeUSB1/usbshare1-3"}});
        sata_ = new PartitionedDisk("sdg", 32, {{2048, 40960, "83", "ext4", "/volumeSATA1/satashare"}});
    }
    static void TearDownTestSuite()
    {
        delete usb_;
        delete sata_;
    }
    void SetUp() override
    {
        // A disk that could not be built in SetUpTestSuite is reported here, with its reason. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(usb_->ok()) << usb_->why();
        ASSERT_TRUE(sata_->ok()) << sata_->why();
        ResetTables();
        // Sizes are in 512-byte sectors and must agree with the images: 131072 sectors are 64 MiB,
        // the size the partition test expects, and 65536 are 32 MiB.
        WriteFile("/sys/block/sdq/size", "131072\n");
        WriteFile("/sys/block/sdg/size", "65536\n");
        WriteFile(SZF_USB_TAB, "sdq=/proc/bus/usb/001/003\n");
        WriteFile(SZF_SATA_TAB, "sdg=1\n");
        // A disk gets its number in two steps: this table gives sdq the id GUID-Q, and the map
        // below gives GUID-Q the number 1. That 1 is what appears in "USB Disk 1".
        WriteFile(SZF_USB_GUID_TAB, "sdq=GUID-Q\n");
        WriteFile(SZF_ESATA_GUID_TAB, "sdg=GUID-G\n");
        WriteFile("/usr/kivo/etc/usbno_guid.map", "1=GUID-Q\n");
        WriteFile("/usr/kivo/etc/esatano_guid.map", "1=GUID-G\n");
        ASSERT_TRUE(bus_.ok());
        bus_.Put("usb/devices", kExternalDevices);
    }
    static PartitionedDisk* usb_;
    static PartitionedDisk* sata_;
    // Made anew with each test object, before SetUp runs, unlike the two static disks.
    ProcDirShadow bus_{"/proc/bus"};
};
PartitionedDisk* ExternalDisks::usb_ = nullptr;
PartitionedDisk* ExternalDisks::sata_ = nullptr;

// A file system's size in bytes, as statfs gives it.
unsigned long long Bytes(const char* dir, bool avail)
{
    struct statfs s;
    if (statfs(dir, &s) != 0)
        return 0;
    // The cast comes before the multiplication, so the product is formed in 64 bits even where the
    // block counts are narrower. f_bavail leaves out the blocks reserved for root.
    return static_cast<unsigned long long>(avail ? s.f_bavail : s.f_blocks) * s.f_bsize;
}

TEST_F(ExternalDisks, PartitionsOfAUsbDisk)
{
    // The record has room for EXT_DISK_MAX_PARTS partitions, so it is kept on the heap and off the
    // test's stack.
    auto info = std::make_unique<EXT_DISK_PARTS_INFO>();
    // The last argument tells the kind of disk: 1 for USB, 0 for eSATA, as the mount table tests
    // below use it.
    ASSERT_EQ(KIVOVolumePartsInfoGetByDev("sdq", info.get(), 1), 0);
    EXPECT_EQ(info->ullSizeMB, 64u);
    EXPECT_EQ(info->status, 0);
    EXPECT_EQ(info->postfixNum, 1);
    EXPECT_STREQ(info->szDiskName, "USB Disk 1");
    EXPECT_EQ(info->blBackupDisk, 0);
    ASSERT_EQ(info->partCount, 3);
    const struct {
        int num;
        const char *fs, *share, *mount, *desc;
    } want[] = {{1, "ext4", "usbshare1-1", "/volumeUSB1/usbshare1-1", "USB Disk 1 Partition 1"},
                {2, "ext2", "usbshare1-2", "/volumeUSB1/usbshare1-2", "USB Disk 1 Partition 2"},
                {3, "ntfs", "usbshare1-3", "/volumeUSB1/usbshare1-3", "USB Disk 1 Partition 3"}};
    for (int i = 0; i < 3; ++i) {
        const EXT_DISK_PART_INFO& p = info->parts[i];
        EXPECT_EQ(p.partNum, want[i].num);
        EXPECT_STREQ(p.szFSType, want[i].fs);
        EXPECT_STREQ(p.szShareName, want[i].share);
        EXPECT_STREQ(p.szSharePath, "");
        EXPECT_STREQ(p.szMountPath, want[i].mount);
        EXPECT_STREQ(p.szDesc, want[i].desc);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.blMounted, 1);
        // With C strings EXPECT_EQ compares addresses: each entry of the name list points into the
        // partition's own record and is no second copy. The list is therefore valid only as long
        // as that record.
        EXPECT_EQ(info->rgszShareName[i], p.szShareName);
        // A started MiB counts whole.
        const unsigned long long total = Bytes(p.szMountPath, false), avail = Bytes(p.szMountPath, true);
        // The two checks together pin rounding up: the reported size is at least the real one and
        // less than 1 MiB above it. A file system of 19.5 MiB must be reported as 20.
        EXPECT_GE(p.ullTotalMB << 20, total) << p.szMountPath;
        EXPECT_LT((p.ullTotalMB << 20) - total, 1u << 20) << p.szMountPath;
        // The record has no free size, so it is derived as total minus used. Adding 0xFFFFF before
        // the shift rounds up: one free byte gives 1, and zero gives 0.
        EXPECT_EQ(p.ullTotalMB - p.ullUsedMB, (avail + 0xFFFFF) >> 20) << p.szMountPath;
    }
}

TEST_F(ExternalDisks, VolumeFactsOfEachDisk)
{
    EXT_DISK_VOL_INFO vi;
    ASSERT_EQ(KIVODiskUSBDevGetVolInfo("sdq", &vi), 0);
    EXPECT_STREQ(vi.szMountPoint, "/volumeUSB1/usbshare1-1");  // the first mount of the disk
    EXPECT_STREQ(vi.szFSType, "ext4");
    EXPECT_STREQ(vi.szLabel, "USB Disk 1");
    // This lookup appends the volume's number to the folder name: usbshare1-1 followed by 1 gives
    // usbshare1-11. The lookup by partition keeps usbshare1-1 as it is.
    EXPECT_STREQ(vi.szShareName, "usbshare1-11");
    EXPECT_STREQ(vi.szSharePath, "/volumeUSB1/usbshare1-1");
    EXPECT_EQ(vi.status, 0);
    EXPECT_EQ(vi.ullTotalMB, (Bytes("/volumeUSB1/usbshare1-1", false) + 0xFFFFF) >> 20);

    ASSERT_EQ(KIVOSATAGetVolInfo("sdg", &vi), 0);
    EXPECT_STREQ(vi.szMountPoint, "/volumeSATA1/satashare");
    EXPECT_STREQ(vi.szFSType, "ext4");
    EXPECT_STREQ(vi.szLabel, "External SATA Disk");
    EXPECT_EQ(vi.status, 0);
    EXPECT_EQ(vi.ullTotalMB, (Bytes("/volumeSATA1/satashare", false) + 0xFFFFF) >> 20);
    // A disk without a mount: only the label, still 0.
    ASSERT_EQ(KIVOSATAGetVolInfo("sdh", &vi), 0);
    // The record still held the values of sdg before this call, so an empty mount point also shows
    // that old contents are cleared.
    EXPECT_STREQ(vi.szMountPoint, "");
    EXPECT_EQ(vi.status, EXT_DISK_STATUS_UNREADABLE);
    EXPECT_EQ(KIVOSATAGetVolInfo(nullptr, &vi), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(ExternalDisks, SataShareOfTheMount)
{
    // Checked before any file is written, so a skipped test leaves no share configuration behind.
    if (!ShareCacheCanBeBuilt())
        GTEST_SKIP() << kNoShareCache;
    // The eSATA disk's share is the first eSATA share on its mount.
    WriteAccountFiles(DefaultLocalUsers());
    // satashare10 comes first and its path also begins with /volumeSATA1, so matching by that text
    // alone would pick it. The mount's path must be followed by a slash or the end, as it is for
    // photos.
    WriteFile(SZF_SHARE_CONF, "[global]\n\tworkgroup = WORKGROUP\n"
                              "[satashare10]\n\tpath=/volumeSATA10/satashare\n"
                              "[photos]\n\tpath=/volumeSATA1/satashare/photos\n");
    // The share cache files are removed so that the lookup works from the configuration just
    // written. The call is fully qualified because the base class ::testing::Test has a member
    // named Run, which would be found first.
    kivo::test::Run("rm -f /tmp/.db.kivoshare.*");
    EXT_DISK_VOL_INFO vi;
    ASSERT_EQ(KIVOSATAGetVolInfo("sdg", &vi), 0);
    EXPECT_STREQ(vi.szShareName, "photos");  // not the share of /volumeSATA10
    EXPECT_STREQ(vi.szSharePath, "/volumeSATA1/satashare/photos");
    RemoveAll(SZF_SHARE_CONF);
    // Removed again, so that later tests do not find the photos share in a cache.
    kivo::test::Run("rm -f /tmp/.db.kivoshare.*");
}

TEST_F(ExternalDisks, VolumeListOfAllSources)
{
    // A null first argument asks for the whole list; the bits in the second choose which kinds of
    // disk are walked. The caller owns the list and has to free it.
    PKIVOVOLINFOLIST list = KIVOMountVolAllEnum(nullptr, MOUNT_VOL_SRC_USB | MOUNT_VOL_SRC_SATA);
    // The last made first: the eSATA volume, then the USB partitions from the last.
    const struct {
        int num, kind;
        const char* path;
    } want[] = {{1, KIVO_VOL_KIND_SATA, "/volumeSATA1/satashare"},
                {1, KIVO_VOL_KIND_USB, "/volumeUSB1/usbshare1-3"},
                {1, KIVO_VOL_KIND_USB, "/volumeUSB1/usbshare1-2"},
                {1, KIVO_VOL_KIND_USB, "/volumeUSB1/usbshare1-1"}};
    PKIVOVOLINFOLIST p = list;
    for (const auto& w : want) {
        ASSERT_NE(p, nullptr) << w.path;
        EXPECT_STREQ(p->szMountPath, w.path);
        EXPECT_EQ(p->volNum, w.num) << w.path;
        EXPECT_EQ(p->kind, w.kind) << w.path;
        EXPECT_EQ(p->blMounted, 1);
        EXPECT_EQ(p->blWritable, 1) << w.path;
        // Entries of this list carry neither a file system type nor a device. A lookup by path
        // does fill in the type, as the test of an external path shows.
        EXPECT_EQ(p->fsType, 0);
        EXPECT_STREQ(p->szDevice, "");
        // Sizes here were counted in whole MiB and turned back into bytes, so they can exceed what
        // statfs gives. The free size is allowed to be less than 2 MiB above it.
        EXPECT_EQ(p->ullTotal % (1u << 20), 0u);
        EXPECT_GE(p->ullTotal, Bytes(w.path, false));
        EXPECT_GE(p->ullAvail, Bytes(w.path, true));
        EXPECT_LT(p->ullAvail - Bytes(w.path, true), 2u << 20);
        p = p->pNext;
    }
    // The walk must end exactly here; one volume too many would otherwise go unnoticed.
    EXPECT_EQ(p, nullptr);
    KIVOMountVolInfoListFree(list);

    // A pointer to 1 stops the walk after the first volume found. The walk starts with the first
    // USB partition, which is why the only entry here is the one that stands last in the full
    // list.
    int first = 1;
    list = KIVOMountVolAllEnum(&first, MOUNT_VOL_SRC_USB | MOUNT_VOL_SRC_SATA);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->szMountPath, "/volumeUSB1/usbshare1-1");
    EXPECT_EQ(list->pNext, nullptr);
    KIVOMountVolInfoListFree(list);

    // No eSATA disk in its table: that part adds nothing.
    RemoveAll(SZF_SATA_TAB);
    list = KIVOMountVolAllEnum(nullptr, MOUNT_VOL_SRC_SATA);
    // An empty result is a null pointer, so there is nothing to free.
    EXPECT_EQ(list, nullptr);
}

TEST_F(ExternalDisks, BusyDisksAreNotWritable)
{
    // A disk is held back by any of the states fsck, formatting, init and fail, but not by ready
    // or by a line about another disk. When the table exists but cannot be read, the volumes count
    // as busy.
    const struct {
        const char* applying;  // nullptr: no file; "DIR": a file that cannot be read
        int writable;
    } cases[] = {{nullptr, 1},           {"sdq=fsck\n", 0}, {"sdq=formatting\n", 0}, {"sdq=init\n", 0},
                 {"sdq=fail\n", 0},      {"sdq=ready\n", 1}, {"sdr=fsck\n", 1},       {"DIR", 0}};
    for (const auto& c : cases) {
        // Needed in each round: the round before may have left a file or a directory at this path.
        // A directory is used for the unreadable case because reading it as a file fails even for
        // root, whom permission bits would not stop.
        RemoveAll(SZF_USB_DISK_APPLYING);
        if (c.applying && std::string(c.applying) == "DIR")
            fs::create_directories(SZF_USB_DISK_APPLYING);
        else if (c.applying)
            WriteFile(SZF_USB_DISK_APPLYING, c.applying);
        PKIVOVOLINFOLIST list = KIVOMountVolAllEnum(nullptr, MOUNT_VOL_SRC_USB);
        int n = 0;
        for (PKIVOVOLINFOLIST p = list; p; p = p->pNext, ++n)
            EXPECT_EQ(p->blWritable, c.writable) << (c.applying ? c.applying : "no file") << " " << p->szMountPath;
        // All three partitions share the state of their disk. The count also keeps the loop above
        // from passing on an empty list.
        EXPECT_EQ(n, 3);
        KIVOMountVolInfoListFree(list);
    }
    RemoveAll(SZF_USB_DISK_APPLYING);
}

TEST_F(ExternalDisks, VolumeOfAnExternalPath)
{
    // A path belongs to a volume only if its first two components are a mount, or the first alone
    // is one. /volumeUSB1 is just the parent directory of mounts here, so neither it nor an
    // unmounted folder below it has a record.
    const struct {
        const char* path;
        int result;
        const char* mount;
        int kind;
    } cases[] = {
        {"/volumeUSB1/usbshare1-2/x/y", 0, "/volumeUSB1/usbshare1-2", KIVO_VOL_KIND_USB},
        {"/volumeUSB1/usbshare1-3", 0, "/volumeUSB1/usbshare1-3", KIVO_VOL_KIND_USB},
        {"/volumeSATA1/satashare/a", 0, "/volumeSATA1/satashare", KIVO_VOL_KIND_SATA},
        {"/volumeUSB1/other/x", -1, nullptr, 0},
        {"/volumeUSB1", -1, nullptr, 0},
    };
    for (const auto& c : cases) {
        KIVOVOLINFOLIST rec;
        EXPECT_EQ(KIVOMountVolInfoGet(c.path, &rec), c.result) << c.path;
        if (c.result != 0) {
            EXPECT_EQ(KVLIBCErrGet(), ERR_NO_RECORD) << c.path;
            continue;
        }
        EXPECT_STREQ(rec.szMountPath, c.mount);
        EXPECT_EQ(rec.kind, c.kind);
        EXPECT_EQ(rec.volNum, 1);
        EXPECT_EQ(rec.diskLocation, SPACE_DISK_EXTERNAL);
        EXPECT_EQ(rec.blMounted, 1);
        EXPECT_EQ(rec.blWritable, 1);
        // The size is exact to the byte here, while the list of all volumes gives it in whole MiB.
        EXPECT_EQ(rec.ullTotal, Bytes(c.mount, false));
        EXPECT_EQ(rec.pNext, nullptr);
    }
    // A volume mounted at its root alone.
    MountedVolume whole("/volumeUSB2", "ext3", 8, "ro");
    ASSERT_TRUE(whole.ok());
    KIVOVOLINFOLIST rec;
    ASSERT_EQ(KIVOMountVolInfoGet("/volumeUSB2/usbshare/x", &rec), 0);
    EXPECT_STREQ(rec.szMountPath, "/volumeUSB2");
    EXPECT_EQ(rec.fsType, FS_TYPE_EXT3);
    EXPECT_EQ(rec.blWritable, 0);
    EXPECT_EQ(rec.volNum, 2);
}

// Mount tables the kernel would show for disks laid otherwise; the mount
// directories exist, so each one's statfs answers.
class MountTableRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTables();
        // By these tables sdq is number 1, sdr is 3 and sdg is 2. sdt is left out on purpose, to
        // show what a disk without a number is called.
        WriteFile(SZF_USB_GUID_TAB, "sdq=GUID-Q\nsdr=GUID-R\n");
        WriteFile(SZF_ESATA_GUID_TAB, "sdg=GUID-G\n");
        WriteFile("/usr/kivo/etc/usbno_guid.map", "1=GUID-Q\n3=GUID-R\n");
        WriteFile("/usr/kivo/etc/esatano_guid.map", "2=GUID-G\n");
        // Plain files of one sector, enough for the device names to exist. They are not block
        // devices, so nothing about a real disk can be read from them.
        for (const char* d : {"/dev/sdq", "/dev/sdr", "/dev/sdg", "/dev/sdt"})
            WriteFile(d, std::string(512, '\0'));
    }
    void TearDown() override
    {
        for (const char* d : {"/dev/sdq", "/dev/sdr", "/dev/sdg", "/dev/sdt"})
            RemoveAll(d);
        RemoveAll(SZF_SHARE_RIGHT_MAP);
    }
    // The result must be kept in a variable for as long as the table is to be seen; a discarded
    // one would end the binding at once.
    std::unique_ptr<ProcFileBind> Table(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const auto& l : lines) {
            text += l + "\n";
            // Cuts out the second field, the mount directory. For "/dev/sdq1
            // /volumeUSB1/usbshare1-1 ext4" the spaces are at 9 and 33, so 23 characters are taken
            // from position 10.
            const size_t a = l.find(' '), b = l.find(' ', a + 1);
            std::string dir = l.substr(a + 1, b - a - 1);
            // The kernel writes a space in a mount path as \040. Only the directory made here gets
            // the real space; the table text stays escaped, so the code under test has to decode
            // it.
            for (size_t at; (at = dir.find("\\040")) != std::string::npos;)
                dir.replace(at, 4, " ");
            fs::create_directories(dir);
        }
        auto bind = std::make_unique<ProcFileBind>("/proc/self/mounts", text);
        // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded and the binding is still returned.
        EXPECT_TRUE(bind->ok());
        return bind;
    }
};

TEST_F(MountTableRules, PartitionNamesSharesAndDescriptions)
{
    // A card reader: its device link leads under the line of /tmp/cardreader.
    fs::create_directories("/sys/devices/cr/host9/target9:0:0");
    fs::create_directories("/sys/block/sdr");
    // The link is resolved from /sys/block/sdr, so two steps up lead to /sys and on to
    // /sys/devices/cr. The card reader table holds the same path without /sys. The directory of
    // the link has to exist before the link is made.
    fs::create_symlink("../../devices/cr/host9/target9:0:0", "/sys/block/sdr/device");
    WriteFile(SZF_CARD_READER, "/devices/cr\n");
    // The line of sdqa1 begins with the text sdq but is another disk, and the aufs line has no
    // disk device at all. Neither may be counted, which leaves six entries for sdq.
    auto t = Table({
        "/dev/sdq1 /volumeUSB1/usbshare1-1 ext4 rw,relatime 0 0",
        "/dev/sdq /volumeUSB1/usbshare vfat rw 0 0",
        "/dev/sdq2 /volumeUSB1/usbbackup ext4 rw 0 0",
        "/dev/sdq3 /volumeUSB12/other ext4 rw,corrupt 0 0",
        "/dev/sdq4 /volumeUSB1/usbshare1-4 fuseblk rw 0 0",
        "/dev/sdq5 /volumeUSB1/sp\\040ace/usbshare1-5 ext4 rw 0 0",
        "none /volumeUSB1/usbshare1-6 aufs rw 0 0",
        "/dev/sdqa1 /volumeUSB2/usbshare2-1 ext4 rw 0 0",
        "/dev/sdr1 /volumeUSB3/usbshare3-1 vfat rw 0 0",
        "/dev/sdr /volumeUSB3/usbshare vfat rw 0 0",
        "/dev/sdg1 /volumeSATA2/satashare2-1 ext4 rw 0 0",
        "/dev/sdg /volumeSATA2/data ext4 rw 0 0",
        "/dev/sdg2 /volumeSATA2/satabackup ext4 rw 0 0",
        "/dev/sdt1 /volumeUSB4/usbshare ext4 rw 0 0",
    });
    struct Want {
        // -1 when the whole disk is mounted, without a partition number in the device name.
        int num;
        const char *share, *sharePath, *desc, *fs;
        int status;
    };
    // Names come from the folder: usbshare1-1 is kept, while usbshare and usbbackup get the disk's
    // number. A folder with neither word gives usbshare with the number of the volume path (12 for
    // /volumeUSB12) and a share path one level below. The word corrupt in the options gives status
    // 1, and fuseblk is reported as ntfs. The card in sdr is called 1 in spite of its number 3,
    // and satabackup gets no number.
    const struct {
        const char* disk;
        int usb;
        const char* name;
        std::vector<Want> parts;
    } cases[] = {
        {"sdq",
         1,
         "USB Disk 1",
         {{1, "usbshare1-1", "", "USB Disk 1 Partition 1", "ext4", 0},
          // A disk's single folder takes the disk's number.
          {-1, "usbshare1", "", "USB Disk 1", "vfat", 0},
          {2, "usbbackup1", "", "USB Disk 1 Partition 2", "ext4", 0},
          // No share word: the volume's whole number.
          {3, "usbshare12", "/volumeUSB12/other/usbshare", "USB Disk 1 Partition 3", "ext4", 1},
          {4, "usbshare1-4", "", "USB Disk 1 Partition 4", "ntfs", 0},
          {5, "usbshare1-5", "", "USB Disk 1 Partition 5", "ext4", 0}}},
        {"sdr",
         1,
         "SD Card 1",
         {{1, "sdshare1-1", "", "SD Card 1 Partition 1", "vfat", 0}, {-1, "sdshare1", "", "SD Card 1", "vfat", 0}}},
        {"sdg",
         0,
         "External SATA Disk2",
         {{1, "satashare2-1", "", "External SATA Disk2 Partition 1", "ext4", 0},
          {-1, "satashare2", "/volumeSATA2/data/satashare", "External SATA Disk2", "ext4", 0},
          {2, "satabackup", "", "External SATA Disk2 Partition 2", "ext4", 0}}},
        // No postfix number.
        {"sdt", 1, "USB Disk ", {{1, "usbshare-1", "", "USB Disk -1 Partition 1", "ext4", 0}}},
    };
    for (const auto& c : cases) {
        auto info = std::make_unique<EXT_DISK_PARTS_INFO>();
        ASSERT_EQ(KIVOVolumePartsInfoGetByDev(c.disk, info.get(), c.usb), 0) << c.disk;
        EXPECT_STREQ(info->szDiskName, c.name) << c.disk;
        // Fatal, because the loop below uses the expected count as index into the partitions.
        ASSERT_EQ(info->partCount, static_cast<int>(c.parts.size())) << c.disk;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const EXT_DISK_PART_INFO& p = info->parts[i];
            const Want& w = c.parts[i];
            EXPECT_EQ(p.partNum, w.num) << c.disk << " " << i;
            EXPECT_STREQ(p.szShareName, w.share) << c.disk << " " << i;
            EXPECT_STREQ(p.szSharePath, w.sharePath) << c.disk << " " << i;
            EXPECT_STREQ(p.szDesc, w.desc) << c.disk << " " << i;
            EXPECT_STREQ(p.szFSType, w.fs) << c.disk << " " << i;
            EXPECT_EQ(p.status, w.status) << c.disk << " " << i;
        }
    }
    auto info = std::make_unique<EXT_DISK_PARTS_INFO>();
    ASSERT_EQ(KIVOVolumePartsInfoGetByDev("sdq", info.get(), 1), 0);
    // Index 5 is partition 5 only because the mount of the whole disk takes index 1. The path is
    // given with a real space.
    EXPECT_STREQ(info->parts[5].szMountPath, "/volumeUSB1/sp ace/usbshare1-5");
    ASSERT_EQ(KIVOVolumePartsInfoGetByDev("sdt", info.get(), 1), 0);
    EXPECT_EQ(info->status, EXT_DISK_STATUS_UNREADABLE);
    EXPECT_EQ(KIVOVolumePartsInfoGetByDev(nullptr, info.get(), 1), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST_F(MountTableRules, ShareRightMapNamesAPartition)
{
    if (!ShareCacheCanBeBuilt())
        GTEST_SKIP() << kNoShareCache;
    // The map builds its record through the share and user caches.
    WriteAccountFiles(DefaultLocalUsers());
    WriteFile(SZF_SHARE_CONF, "[global]\n\tworkgroup = WORKGROUP\n");
    kivo::test::Run("rm -f /tmp/.db.kivoshare.*");
    // The section key is the disk's id and the partition number: sdq4 is looked up as GUID-Q|4.
    // The share name and path then come from the section and not from the mount folder.
    WriteFile(SZF_SHARE_RIGHT_MAP, "[GUID-Q|4]\n\tdisplay name=\"photos\"\n\tpath=\"/volumeUSB1/usbshare1-4\"\n");
    auto t = Table({"/dev/sdq4 /volumeUSB1/usbshare1-4 fuseblk rw 0 0", "/dev/sdq5 /volumeUSB1/usbshare1-5 ext4 rw 0 0"});
    auto info = std::make_unique<EXT_DISK_PARTS_INFO>();
    ASSERT_EQ(KIVOVolumePartsInfoGetByDev("sdq", info.get(), 1), 0);
    ASSERT_EQ(info->partCount, 2);
    EXPECT_STREQ(info->parts[0].szShareName, "photos");
    EXPECT_STREQ(info->parts[0].szSharePath, "/volumeUSB1/usbshare1-4");
    EXPECT_STREQ(info->parts[1].szShareName, "usbshare1-5");  // no section for key GUID-Q|5
    EXT_DISK_VOL_INFO vi;
    ASSERT_EQ(KIVODiskUSBDevGetVolInfo("sdq", &vi), 0);
    // The volume lookup takes the disk's first mount, sdq4, and so meets the same section. A name
    // from the map gets no number appended.
    EXPECT_STREQ(vi.szShareName, "photos");
}

TEST_F(MountTableRules, AtMostFiveHundredTwelvePartitions)
{
    std::vector<std::string> lines;
    // 600 lines are more than the record can hold. The rest is dropped without an error: the call
    // still returns 0 and the last slot holds partition 512.
    for (int i = 1; i <= 600; ++i)
        lines.push_back("/dev/sdq" + std::to_string(i) + " /volumeUSB1/p" + std::to_string(i) + " ext4 rw 0 0");
    auto t = Table(lines);
    auto info = std::make_unique<EXT_DISK_PARTS_INFO>();
    ASSERT_EQ(KIVOVolumePartsInfoGetByDev("sdq", info.get(), 1), 0);
    EXPECT_EQ(info->partCount, EXT_DISK_MAX_PARTS);
    EXPECT_EQ(info->parts[511].partNum, 512);
    // Folders such as p512 have no share word, so each partition gets the name made from the
    // volume's number. Names in the list are thus not unique.
    EXPECT_STREQ(info->rgszShareName[511], "usbshare1");
}

TEST_F(MountTableRules, UsbVolumeLabelsAndShares)
{
    // The disk files are no block devices: their size cannot be read, so
    // the status is 2 unless the mount is marked corrupt.
    const struct {
        const char* line;  // nullptr: no mount of the disk
        const char *label, *share, *sharePath, *fs;
        int status;
    } cases[] = {
        {"/dev/sdq1 /volumeUSB1/usbshare ext4 rw 0 0", "USB Disk 1", "usbshare1", "/volumeUSB1/usbshare", "ext4", 2},
        {"/dev/sdq1 /volumeUSB12/usbshare fuseblk rw 0 0", "USB Disk 12", "usbshare12", "/volumeUSB12/usbshare",
         "ntfs", 2},
        {"/dev/sdq /volumeUSB2/usbbackup vfat rw,corrupt 0 0", "USB Disk 2", "usbbackup", "/volumeUSB2/usbbackup",
         "vfat", 1},
        {"/dev/sdq /volumeUSB2/data vfat rw 0 0", "USB Disk 2", "usbshare2", "/volumeUSB2/data/usbshare", "vfat", 2},
        {"/dev/sdqa1 /volumeUSB5/usbshare ext4 rw 0 0", "USB Disk 1", "", "", "", 2},
        {nullptr, "USB Disk 1", "", "", "", 2},
    };
    for (const auto& c : cases) {
        // The stand-alone line names no disk, so the table is readable but has no mount of sdq.
        // Each table goes away at the end of its round, before the next one is bound.
        auto t = Table(c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{"a /b c d 0 0"});
        EXT_DISK_VOL_INFO vi;
        ASSERT_EQ(KIVODiskUSBDevGetVolInfo("sdq", &vi), 0);
        const char* what = c.line ? c.line : "no mount";
        EXPECT_STREQ(vi.szLabel, c.label) << what;
        EXPECT_STREQ(vi.szShareName, c.share) << what;
        EXPECT_STREQ(vi.szSharePath, c.sharePath) << what;
        EXPECT_STREQ(vi.szFSType, c.fs) << what;
        EXPECT_EQ(vi.status, c.status) << what;
    }
    auto t = Table({"a /b c d 0 0"});
    EXT_DISK_VOL_INFO vi;
    // With neither a mount nor a number there is nothing to build a label from, so a fixed text is
    // given and the call still succeeds.
    ASSERT_EQ(KIVODiskUSBDevGetVolInfo("sdt", &vi), 0);  // no postfix number
    EXPECT_STREQ(vi.szLabel, "USB Crashed disk");
    EXPECT_EQ(vi.status, EXT_DISK_STATUS_UNREADABLE);
    EXPECT_EQ(KIVODiskUSBDevGetVolInfo(nullptr, &vi), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
