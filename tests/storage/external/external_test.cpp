/*
 * Plants files under /sys, /proc, /dev and /etc.defaults, calls the external storage library and
 * compares return values, buffers and log lines with what those files should produce. Disks are
 * classified by port masks and port multiplier lists, and enumeration groups the disks of
 * /sys/block by that class. The library keeps port masks between calls, so tests normally change
 * them through Ports. The paths are shared and absolute, so the tests have to run one after
 * another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "devroot.h"
#include "kivo_external.h"
#include "kvlib_szlist.h"
#include "sdk/storage/external/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Writing the masks alone is not enough: once a non-zero USB mask has been read, the library goes
// on using the masks it has. The reset makes the next call read the new ones.
void Ports(const std::string& usb, const std::string& esata, const std::string& internal,
           const std::string& cache = {})
{
    WritePortMasks(usb, esata, internal, cache);
    kivo::storage::PortMasksReset();
}

class PortCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll("/sys/class/scsi_host");
        // Bit n of a mask stands for the disk with the n-th letter, counted from a = 0: 0x30000
        // has bits 16 and 17, which are q and r, 0xc0 has bits 6 and 7, g and h, and 0x40000 has
        // bit 18, s.
        Ports("0x30000", "0xc0", "0xf", "0x40000");  // USB q r, eSATA g h, internal a-d, cache s
    }
};

TEST_F(PortCheck, Classification)
{
    // A disk named in one of these lists is an EBOX disk whatever its letter's mask says. sdga is
    // listed and becomes EBOX; sdgc is not, so its first letter g decides and the eSATA mask
    // applies.
    WritePmList("host2", "/dev/sdga,/dev/sdgb");
    WritePmList("host5", "/dev/sdhaa");
    // The /dev/ prefix and a partition number make no difference: /dev/sdb3 is judged as sdb. z is
    // bit 25, set in none of the masks, hence OTHER, while a name without a lower-case letter
    // after sd, such as sdA or sd1, is UNKNOWN.
    const struct {
        const char* path;
        DISK_PORT_TYPE type;
    } cases[] = {
        {"sda", DISK_PORT_TYPE_INTERNAL},   {"/dev/sdb3", DISK_PORT_TYPE_INTERNAL}, {"sdb", DISK_PORT_TYPE_INTERNAL},
        {"/dev/sdq", DISK_PORT_TYPE_USB},   {"sdr1", DISK_PORT_TYPE_USB},           {"sds", DISK_PORT_TYPE_CACHE},
        {"sdg", DISK_PORT_TYPE_ESATA},      {"sdga", DISK_PORT_TYPE_EBOX},          {"/dev/sdgb2", DISK_PORT_TYPE_EBOX},
        {"sdgc", DISK_PORT_TYPE_ESATA},     {"sdz", DISK_PORT_TYPE_OTHER},
        {"sdh", DISK_PORT_TYPE_ESATA},      // only sdhaa is in a list: names end where they end
        {"sdha", DISK_PORT_TYPE_ESATA},     {"sdhaa", DISK_PORT_TYPE_EBOX},
        {"kivoboot1", DISK_PORT_TYPE_BOOT}, {"/dev/kivoboot", DISK_PORT_TYPE_BOOT}, {"isda", DISK_PORT_TYPE_ISD},
        {"hda", DISK_PORT_TYPE_UNKNOWN},    {"/dev/md0", DISK_PORT_TYPE_UNKNOWN},   {"sd", DISK_PORT_TYPE_UNKNOWN},
        {"sdA", DISK_PORT_TYPE_UNKNOWN},    {"sd1", DISK_PORT_TYPE_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KIVOExternalDiskPortCheck(c.path), c.type) << c.path;
    ClearSyslog();
    EXPECT_EQ(KIVOExternalDiskPortCheck("hda"), DISK_PORT_TYPE_UNKNOWN);
    EXPECT_TRUE(SyslogContains("expected sdx or /dev/sdx, not hda, not match any port type"));
    EXPECT_EQ(KIVOExternalDiskPortCheck(nullptr), DISK_PORT_TYPE_UNKNOWN);
}

TEST_F(PortCheck, MaskOrderAndMissingMasks)
{
    Ports("0x1", "0x2", "0x2");  // sdb in both eSATA and internal masks: eSATA wins
    EXPECT_EQ(KIVOExternalDiskPortCheck("sdb"), DISK_PORT_TYPE_ESATA);
    EXPECT_EQ(KIVOExternalDiskPortCheck("sda"), DISK_PORT_TYPE_USB);

    Ports("", "0x2", "0x1");  // no USB mask: nothing classifies
    ClearSyslog();
    // Bit 0 is set in the internal mask, so sda would be INTERNAL if the missing USB mask did not
    // stop the check first.
    EXPECT_EQ(KIVOExternalDiskPortCheck("sda"), DISK_PORT_TYPE_UNKNOWN);
    EXPECT_TRUE(SyslogContains("Get usbportcfg key from /etc.defaults/kivoinfo.conf Error"));
    EXPECT_EQ(KIVOExternalDiskPortCheck("kivoboot"), DISK_PORT_TYPE_BOOT);  // needs no mask

    // A USB mask of 0 is read again on every call; any other is kept.
    Ports("0x0", "", "0x1");
    EXPECT_EQ(KIVOExternalDiskPortCheck("sda"), DISK_PORT_TYPE_INTERNAL);
    // Writes the file without the reset, unlike Ports. With a USB mask of 0 the internal mask 0x2
    // is picked up anyway, and sda, bit 0, drops to OTHER.
    WritePortMasks("0x0", "", "0x2");
    EXPECT_EQ(KIVOExternalDiskPortCheck("sda"), DISK_PORT_TYPE_OTHER);
    WritePortMasks("0x4", "", "0x1");
    EXPECT_EQ(KIVOExternalDiskPortCheck("sda"), DISK_PORT_TYPE_INTERNAL);
    // The call before this read a USB mask of 0x4, which is not 0, so this change goes unseen: sda
    // is still judged by the internal mask 0x1.
    WritePortMasks("0x4", "", "0x2");
    EXPECT_EQ(KIVOExternalDiskPortCheck("sda"), DISK_PORT_TYPE_INTERNAL);  // kept
}

TEST_F(PortCheck, PortMultiplierLists)
{
    // Results come in host order, not in the order written, with a space after each name. Reading
    // a list ends where no comma and /dev/ name follow: a semicolon, a bare sdd or the partition
    // digit in /dev/sdc1 all cut off sdd. An empty list counts as none.
    const struct {
        std::vector<std::pair<std::string, std::string>> hosts;
        const char* list;  // NULL: none
    } cases[] = {
        {{{"host1", "/dev/sdc,/dev/sdd"}}, "sdc sdd "},
        {{{"host1", "/dev/sdc;/dev/sdd"}}, "sdc "},
        {{{"host1", "/dev/sdc,sdd"}}, "sdc "},
        {{{"host2", "/dev/sdf"}, {"host1", "/dev/sde"}, {"other", "/dev/sdz"}}, "sde sdf "},
        {{{"host1", "/dev/sdc1,/dev/sdd"}}, "sdc "},
        {{{"host1", ""}}, nullptr},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        RemoveAll("/sys/class/scsi_host");
        WriteFile("/sys/class/scsi_host/host9/other", "");
        for (const auto& [host, devs] : c.hosts)
            WritePmList(host, devs);
        char buf[64];
        // The buffer starts without a terminator, so the empty string expected after a failure
        // must have been written by the call.
        std::memset(buf, 'X', sizeof buf);
        EXPECT_EQ(KIVOExternalPMDeviceListGet(nullptr, buf, sizeof buf), c.list ? 0 : -1);
        EXPECT_STREQ(buf, c.list ? c.list : "");
    }
    RemoveAll("/sys/class/scsi_host");
    EXPECT_EQ(KIVOExternalPMDeviceListGet(nullptr, nullptr, 0), -1);
    char buf[64];
    EXPECT_EQ(KIVOExternalPMDeviceListGet(nullptr, buf, sizeof buf), -1);  // no host folder

    // The open-only form lists the disks that open for reading and writing.
    WritePmList("host1", "/dev/sdc,/dev/sdd");
    WriteFile("/dev/sdc", "");
    RemoveAll("/dev/sdd");
    int flag = 1;
    EXPECT_EQ(KIVOExternalPMDeviceListGet(&flag, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "sdc ");
    RemoveAll("/dev/sdc");
    EXPECT_EQ(KIVOExternalPMDeviceListGet(&flag, buf, sizeof buf), -1);

    ClearSyslog();
    // The list of sdc and sdd needs nine bytes: two names with their spaces and the terminator.
    // Six would hold the first name, yet the call fails instead of returning a shortened list.
    char small[6];
    EXPECT_EQ(KIVOExternalPMDeviceListGet(nullptr, small, sizeof small), -1);
    EXPECT_TRUE(SyslogContains("Device list string overflow!!!"));
}

TEST_F(PortCheck, EnumerationByKind)
{
    RemoveAll("/sys/block");
    for (const char* d : {"sdb", "sda", "sdq", "sdga", "sdg", "kivoboot", "isda", "isdb", "md0", "loop0"})
        WriteFile(std::string("/sys/block/") + d + "/size", "1\n");
    WritePmList("host2", "/dev/sdga");
    const struct {
        DISK_PORT_TYPE type;
        std::vector<std::string> names;
        const char* text;
    } cases[] = {
        {DISK_PORT_TYPE_INTERNAL, {"sda", "sdb"}, "sda sdb "},
        {DISK_PORT_TYPE_USB, {"sdq"}, "sdq "},
        {DISK_PORT_TYPE_ESATA, {"sdg"}, "sdg "},
        {DISK_PORT_TYPE_EBOX, {"sdga"}, "sdga "},
        {DISK_PORT_TYPE_BOOT, {"kivoboot"}, "kivoboot "},
        {DISK_PORT_TYPE_ISD, {"isda", "isdb"}, "isda isdb "},
        {DISK_PORT_TYPE_CACHE, {}, ""},  // disks found, none of the kind: text cleared
    };
    for (const auto& c : cases) {
        PKVLIBSZLIST p = KVLIBCSzListAlloc(512);
        // An entry placed beforehand shows that enumeration adds to the list and sorts all of it:
        // got is compared as returned, and for ISD it must read isda, isdb, kept, for internal
        // disks kept, sda, sdb.
        KVLIBCSzListPush(&p, "kept");
        ASSERT_EQ(KIVOExternalDiskPortEnum(c.type, &p), 0) << c.type;
        std::vector<std::string> got;
        for (int i = 0; i < p->nItem; ++i)
            got.emplace_back(KVLIBCSzListGet(p, i));
        std::vector<std::string> want = c.names;
        want.push_back("kept");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.type;
        KVLIBCSzListFree(p);
        char text[64] = "old";
        ASSERT_EQ(KIVOExternalDiskPortEnumSimple(c.type, text, sizeof text), 0);
        EXPECT_STREQ(text, c.text) << c.type;
    }
    // Whole names only when the text runs out.
    char small[9];
    // Both names with their spaces and the terminator need eleven bytes. In nine the second does
    // not fit, so it is dropped whole and the call still returns 0, unlike the port multiplier
    // list, which fails.
    ASSERT_EQ(KIVOExternalDiskPortEnumSimple(DISK_PORT_TYPE_ISD, small, sizeof small), 0);
    EXPECT_STREQ(small, "isda ");

    // No disk of the pattern at all: the output stays as it was.
    RemoveAll("/sys/block/isda");
    RemoveAll("/sys/block/isdb");
    char text[16] = "old";
    EXPECT_EQ(KIVOExternalDiskPortEnumSimple(DISK_PORT_TYPE_ISD, text, sizeof text), 0);
    EXPECT_STREQ(text, "old");
    PKVLIBSZLIST p = KVLIBCSzListAlloc(512);
    EXPECT_EQ(KIVOExternalDiskPortEnum(DISK_PORT_TYPE_UNKNOWN, &p), -1);
    EXPECT_EQ(KIVOExternalDiskPortEnum(static_cast<DISK_PORT_TYPE>(9), &p), -1);
    EXPECT_EQ(KIVOExternalDiskPortEnumSimple(DISK_PORT_TYPE_USB, nullptr, 10), -1);
    PKVLIBSZLIST none = nullptr;
    EXPECT_EQ(KIVOExternalDiskPortEnum(DISK_PORT_TYPE_USB, &none), -1);
    KVLIBCSzListFree(p);
    RemoveAll("/sys/block");
}

// The serial files are entries of the device's kernel: a folder of them
// stands in for /proc/sys/kernel while the test runs.
TEST(SerialNumber, KernelEntries)
{
    ProcDirShadow kernel("/proc/sys/kernel");
    ASSERT_TRUE(kernel.ok());
    kernel.Put("kivo_serial", "1130LWN012345\nignored\n");
    char buf[32];
    std::memset(buf, 'X', sizeof buf);
    ASSERT_EQ(KIVOSerialNumberGet(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "1130LWN012345");
    char small[5];
    // Five bytes leave room for four characters and the terminator. A cut serial number is a
    // success here, so callers get no sign of it from the return value.
    ASSERT_EQ(KIVOSerialNumberGet(small, sizeof small), 0);
    EXPECT_STREQ(small, "1130");
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(KIVOCustomSerialNumberGet(buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "");
    kernel.Put("kivo_custom_serial", "CUSTOM-1");
    ASSERT_EQ(KIVOCustomSerialNumberGet(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "CUSTOM-1");
    ClearSyslog();
    EXPECT_EQ(KIVOSerialNumberGet(buf, 0), -1);
    EXPECT_TRUE(SyslogContains("cbSize(0) must be large than 0"));
    EXPECT_EQ(KIVOSerialNumberGet(nullptr, 10), -1);
}

TEST(FanType, DecisionTable)
{
    // The decision runs in order: a dual mode value that is too long gives 0, a missing or empty
    // one 1, exactly "no" gives 2, and other values go on to unique, giving 3 for a listed
    // platform and model and 4 otherwise. "No" is not "no", so it reaches unique. The match covers
    // the whole name: kivotera_ppc853x_n4p is listed, kivotera_ppc853x_n4px is not.
    const struct {
        const char* defaults;
        int result;
    } cases[] = {
        {"support_fan_adjust_dual_mode=\"toolongvalue\"\n", 0},
        {"unique=\"kivotera_powerpc_x\"\n", 1},
        {"support_fan_adjust_dual_mode=\"\"\n", 1},
        {"support_fan_adjust_dual_mode=\"no\"\n", 2},
        {"support_fan_adjust_dual_mode=\"No\"\nunique=\"kivotera_powerpc_x\"\n", 3},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"kivotera_ppc824x_any\"\n", 3},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"kivotera_88f6281_n2b\"\n", 3},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"kivotera_88f6281_n4p\"\n", 4},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"kivotera_ppc853x_n4p\"\n", 3},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"kivotera_ppc853x_n4px\"\n", 4},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"kivotera_88f6282_n1b\"\n", 4},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"other_powerpc_x\"\n", 4},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"kivotera_powerpc_x_y\"\n", 4},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"kivotera_powerpc\"\n", 4},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"KIVOTERA_powerpc_x\"\n", 4},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"\"\n", 4},
        {"support_fan_adjust_dual_mode=\"yes\"\n", 4},
        {"support_fan_adjust_dual_mode=\"yes\"\nunique=\"kivotera_powerpc_aaaaaaaaaaaaaaaaaaaaaaaaaaa\"\n", 4},
    };
    for (const auto& c : cases) {
        WriteFile("/etc.defaults/kivoinfo.conf", c.defaults);
        EXPECT_EQ(KIVOExternalFanTypeCheck(), c.result) << c.defaults;
    }
    WriteFile("/etc.defaults/kivoinfo.conf", "support_fan_adjust_dual_mode=\"yes\"\nunique=\"\"\n");
    ClearSyslog();
    KIVOExternalFanTypeCheck();
    EXPECT_TRUE(SyslogContains("No key named unique in [/etc.defaults/kivoinfo.conf]"));
}

TEST(FanType, SetWritesOneKeyAndSignalsTheDaemon)
{
    SignalRecorder daemon("/var/run/corvd.pid", "/tmp/corvd.signals");
    ASSERT_GT(daemon.pid(), 0);
    const struct {
        int selector;
        const char* key;
        const char* value;
        int sig;
    } cases[] = {
        {0, "fan_config_type_internal", "high", 46}, {1, "fan_config_type_internal", "low", 46},
        {2, "fan_config_type_internal", "low_stop", 46}, {3, "fan_config_type_ebox", "high", 48},
        {4, "fan_config_type_ebox", "low", 48},
    };
    // The recorder keeps signals from all passes, so the expected list grows too: after selector 1
    // it is 46, 46.
    std::vector<int> want;
    for (const auto& c : cases) {
        WriteFile("/etc/kivoinfo.conf", "hostname=\"nas\"\n");
        ASSERT_EQ(KIVOExternalFanTypeSet(c.selector), 0) << c.selector;
        EXPECT_EQ(ReadFile("/etc/kivoinfo.conf"), std::string("hostname=\"nas\"\n") + c.key + "=\"" + c.value + "\"\n");
        want.push_back(c.sig);
        EXPECT_EQ(daemon.Received(), want);
    }
    WriteFile("/etc/kivoinfo.conf", "hostname=\"nas\"\n");
    for (int bad : {5, -1, 100})
        EXPECT_EQ(KIVOExternalFanTypeSet(bad), -1);
    EXPECT_EQ(ReadFile("/etc/kivoinfo.conf"), "hostname=\"nas\"\n");
    EXPECT_EQ(daemon.Received(), want);  // no further signal
}

TEST(FanType, SetWithoutTheDaemonAndWithAFailedWrite)
{
    RemoveAll("/var/run/corvd.pid");
    WriteFile("/etc/kivoinfo.conf", "");
    EXPECT_EQ(KIVOExternalFanTypeSet(3), 0);  // a daemon that is not running is no error
    EXPECT_EQ(ReadFile("/etc/kivoinfo.conf"), "fan_config_type_ebox=\"high\"\n");

    SignalRecorder daemon("/var/run/corvd.pid", "/tmp/corvd.signals");
    RemoveAll("/etc/kivoinfo.conf");
    // A folder in the file's place makes the write fail even for root, whom permissions would not
    // stop.
    std::filesystem::create_directories("/etc/kivoinfo.conf");  // cannot be written
    EXPECT_EQ(KIVOExternalFanTypeSet(0), -1);
    // The signal comes after a successful write, so a failed one leaves the daemon undisturbed.
    EXPECT_TRUE(daemon.Received().empty());
    RemoveAll("/etc/kivoinfo.conf");
}

}  // namespace
