// USB and eSATA devices from the hot-plug tables, the kernel's USB device
// list (a fixture: current kernels no longer have it) and the name map.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_usb.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

using namespace kivo::test;
namespace fs = std::filesystem;

namespace {

// Blocks are separated by blank lines, and a T: line gives the bus and device number a lookup
// matches on. Device 3 has two interfaces of different classes, so a reader that let the last I:
// line win would call the disk a keyboard-like device of class 3. The bare "T:" has no fields to
// read and stands directly before device 5, which must still be found.
const char kUsbDevices[] =
    "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 4\n"
    "D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=01 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=1d6b ProdID=0002 Rev= 6.01\n"
    "S:  Manufacturer=Linux 6.1.0 ehci_hcd\n"
    "S:  Product=EHCI Host Controller\n"
    "S:  SerialNumber=0000:00:1d.0\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n"
    "\n"
    "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
    "P:  Vendor=0781 ProdID=5567 Rev= 1.00\n"
    "S:  Manufacturer=SanDisk\n"
    "S:  Product=Cruzer Blade\n"
    "S:  SerialNumber=4C530001\n"
    "C:* #Ifs= 2 Cfg#= 1 Atr=80 MxPwr=200mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
    "I:* If#= 1 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=01 Prot=01 Driver=usbhid\n"
    "\n"
    // No interface line, and another block after it.
    "T:  Bus=01 Lev=01 Prnt=01 Port=01 Cnt=02 Dev#=  4 Spd=12   MxCh= 0\n"
    "P:  Vendor=04a9 ProdID=1234 Rev= 1.00\n"
    "S:  Product=Printer\n"
    "\n"
    "T:\n"
    "T:  Bus=02 Lev=01 Prnt=01 Port=02 Cnt=01 Dev#=  5 Spd=1.5  MxCh= 0\n"
    "P:  Vendor=abcd ProdID=0001 Rev= 1.00\n"
    "S:  Product=Pad\n";

// A vendor line starts with four hex digits, and the tab-indented product lines under it belong to
// that vendor until the next unindented one. Product 0002 occurs under two vendors, so a product
// number means nothing without its vendor. The block for abcd comes last and lacks product 0001,
// which lets a lookup run into the end of the file.
const char kMap[] =
    "# vendors\n"
    "0781  SanDisk Corp.\n"
    "\t5567  Cruzer Blade USB\n"
    "\t5571  Cruzer Fit\n"
    "04a9  Canon, Inc.\n"
    "\t1111  Other\n"
    "1d6b  Linux Foundation\n"
    "\t0002  2.0 root hub\n"
    "abcd  Tail Vendor\n"
    "\t0002  Other\n";

// Fixture for the tests that need just the tables and the name map. It works on absolute paths
// under /dev and /sys and removes whole trees there, so it relies on running in a root that may be
// emptied.
class UsbTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tables and nodes of an earlier test would change which names are listed, so each test
        // starts without them and writes the ones it needs. The map is the one file put back for
        // everybody.
        for (const char* f : {SZF_USB_TAB, SZF_SATA_TAB, SZF_CARD_READER, "/dev/sdq", "/dev/sdr", "/dev/usb1",
                              "/dev/sdg", "/sys/block", "/sys/devices"})
            RemoveAll(f);
        WriteFile(SZF_USB_MAP, kMap);
    }
    void TearDown() override
    {
        // The tables stay behind here; the next SetUp removes them before they can be read.
        for (const char* f : {"/dev/sdq", "/dev/sdr", "/dev/usb1", "/dev/sdg"})
            RemoveAll(f);
    }

    // Names of one KIVOUSBDevEnum in both passes, checking the buffer's layout.
    static std::vector<std::string> Listed(int flags, int* pNeeded = nullptr)
    {
        int needed = -1;
        // The first pass has no buffer and size 0: it returns the number of names and reports the
        // bytes a second call will need.
        const int n = KIVOUSBDevEnum(flags, nullptr, 0, &needed);
        if (pNeeded)
            *pNeeded = needed;
        EXPECT_GE(n, 0);
        // One byte more than reported, holding 0x7f, stands behind the space the call is told
        // about. If it changes, the second pass wrote more than the first one measured.
        std::vector<char> buf(static_cast<size_t>(needed) + 1, '\x7f');
        int again = -1;
        EXPECT_EQ(KIVOUSBDevEnum(flags, buf.data(), needed, &again), n);
        EXPECT_EQ(again, needed);
        EXPECT_EQ(buf[static_cast<size_t>(needed)], '\x7f') << "wrote past the buffer";
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            const char* p = nullptr;
            // The buffer begins with n pointers, followed by the strings they point to. With
            // 8-byte pointers, "sdq" and "lp0" take 16 bytes of pointers and 4 bytes each of text,
            // 24 in total, so a valid pointer lies from offset 16 up to but not including 24.
            // memcpy reads the pointer without treating the char array as an array of pointers.
            std::memcpy(&p, buf.data() + i * sizeof(char*), sizeof p);
            EXPECT_GE(p, buf.data() + n * sizeof(char*));
            EXPECT_LT(p, buf.data() + needed);
            out.emplace_back(p);
        }
        return out;
    }
};

using Names = std::vector<std::string>;

// Kinds are told from the name at the start of a row, and names come back in the table's order,
// with those of the SATA table after those of the USB table.
TEST_F(UsbTables, EnumerationByKindInTwoPasses)
{
    // Rows may be split by "=" or a tab, an empty line is passed over, and the last row has no
    // line end. "x" and "hub" fit none of the kinds asked for below and must not turn up in any
    // list.
    WriteFile(SZF_USB_TAB,
              "sdq=/proc/bus/usb/001/003\n"
              "lp0=/proc/bus/usb/001/004\n"
              "ip1=/proc/bus/usb/001/005\n"
              "x=/proc/bus/usb/001/006\n"
              "sdz=/proc/bus/usb/001/007\n"
              "../sdq=/proc/bus/usb/001/008\n"
              "usb1=/proc/bus/usb/001/009\n"
              "sdr\t/proc/bus/usb/002/002\n"
              "\n"
              "hub=/proc/bus/usb/001/001");
    WriteFile(SZF_SATA_TAB, "sdg=1\nhdc=2\nsdh=3\n");
    // Nodes are made for disks alone. lp0 and ip1 get none and are still expected, so the check
    // for a node must not be extended to printers and IP devices.
    for (const char* d : {"/dev/sdq", "/dev/sdr", "/dev/usb1", "/dev/sdg"})
        WriteFile(d, "");
    const struct {
        int flags;
        Names names;
    } cases[] = {
        {USB_ENUM_DISK, {"sdq", "usb1", "sdr"}},  // sdz has no device node; "../sdq" leads elsewhere
        {USB_ENUM_PRINTER, {"lp0"}},
        {USB_ENUM_IP, {"ip1"}},
        {USB_ENUM_ESATA, {"sdg"}},
        {USB_ENUM_DISK | USB_ENUM_PRINTER | USB_ENUM_ESATA, {"sdq", "lp0", "usb1", "sdr", "sdg"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Listed(c.flags), c.names) << c.flags;

    // A name costs its bytes, its NUL and a pointer of this machine.
    WriteFile(SZF_USB_TAB, "sdq=/proc/bus/usb/001/003\nlp0=/proc/bus/usb/001/004\n");
    int needed = 0;
    EXPECT_EQ(Listed(USB_ENUM_DISK, &needed), Names{"sdq"});
    // lp0 is in the table too but is not asked for, so it adds nothing: 3 letters, the NUL and one
    // pointer make 12 bytes where pointers have 8.
    EXPECT_EQ(needed, static_cast<int>(3 + 1 + sizeof(char*)));
}

// A refused call returns -1 and sets an error code, while a missing table is a normal answer of no
// names.
TEST_F(UsbTables, EnumerationRefusals)
{
    WriteFile(SZF_USB_TAB, "sdq=/proc/bus/usb/001/003\nsdr=/proc/bus/usb/001/004\n");
    WriteFile("/dev/sdq", "");
    WriteFile("/dev/sdr", "");
    int needed = 0;
    ASSERT_EQ(KIVOUSBDevEnum(USB_ENUM_DISK, nullptr, 0, &needed), 2);
    // The last byte of a full answer would be the NUL of the second name. Filled with 'z', it
    // shows whether a call given one byte less still wrote there.
    std::vector<char> buf(static_cast<size_t>(needed), 'z');
    const std::vector<char> before = buf;
    int got = 0;
    EXPECT_EQ(KIVOUSBDevEnum(USB_ENUM_DISK, buf.data(), needed - 1, &got), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BUFFER_TOO_SMALL);
    // The first name fitted; nothing was written past the size given.
    EXPECT_EQ(buf.back(), 'z');

    // In order: two flag values that are refused although the other arguments suit a measuring
    // call, a null buffer with a size of 8, no place for the needed size, and a negative size with
    // a real buffer.
    const struct {
        int flags;
        bool buffer;
        int size;
        bool needed;
    } bad[] = {{0x1, false, 0, true}, {0x20, false, 0, true}, {USB_ENUM_DISK, false, 8, true},
               {USB_ENUM_DISK, false, 0, false}, {USB_ENUM_DISK, true, -1, true}};
    for (const auto& b : bad) {
        EXPECT_EQ(KIVOUSBDevEnum(b.flags, b.buffer ? buf.data() : nullptr, b.size, b.needed ? &got : nullptr), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    RemoveAll(SZF_USB_TAB);
    // Without the table there are no USB devices: the result is 0 names and 0 bytes, not an error.
    EXPECT_EQ(KIVOUSBDevEnum(USB_ENUM_DISK, nullptr, 0, &got), 0);
    EXPECT_EQ(got, 0);
    // A table that cannot be read to its end.
    fs::create_directories(SZF_USB_TAB);
    // On Linux a directory can be opened for reading, but reading from it fails. This reaches the
    // read error, which must not pass for an empty table.
    EXPECT_EQ(KIVOUSBDevEnum(USB_ENUM_DISK, nullptr, 0, &got), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_READ_FAILED);
    RemoveAll(SZF_USB_TAB);
}

// Bus and device are the last two parts of the path, read as decimal in spite of their leading
// zeros: "/002/010" gives 2 and 10, where octal would give 8. One part alone, a letter among the
// digits, an empty last part, an empty value or an unknown name fails.
TEST_F(UsbTables, BusAndDeviceNumbers)
{
    WriteFile(SZF_USB_TAB,
              "sdq=/proc/bus/usb/001/003\nsdr=/002/010\nsds=003\nsdt=/proc/bus/usb/0a1/003\n"
              "sdu=/proc/bus/usb/001/\nsdv=\n");
    const struct {
        const char* name;
        int result, bus, dev;
    } cases[] = {{"sdq", 0, 1, 3}, {"sdr", 0, 2, 10}, {"sds", -1, 7, 7}, {"sdt", -1, 7, 7},
                 {"sdu", -1, 7, 7}, {"sdv", -1, 7, 7}, {"sdw", -1, 7, 7}};
    for (const auto& c : cases) {
        // 7 is in none of the paths, so finding it afterwards shows that a failed call left both
        // outputs alone, even when one of the two parts could be read.
        int bus = 7, dev = 7;
        EXPECT_EQ(KIVOUSBIGetNumByName(c.name, &bus, &dev), c.result) << c.name;
        EXPECT_EQ(bus, c.bus) << c.name;
        EXPECT_EQ(dev, c.dev) << c.name;
    }
    int bus, dev;
    EXPECT_EQ(KIVOUSBIGetNumByName(nullptr, &bus, &dev), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

// Adds the kernel's device list, so that a name can be followed from the table to its bus and
// device number, from there to its block in the list, and on to the map.
class UsbDeviceList : public UsbTables {
protected:
    void SetUp() override
    {
        // The base must go first: it removes the USB table, which is written again below with
        // other rows.
        UsbTables::SetUp();
        ASSERT_TRUE(bus_.ok());
        bus_.Put("usb/devices", kUsbDevices);
        // sdx has a well-formed path to bus 2, device 9, which the list does not contain. It
        // separates "no such block" from "no such name".
        WriteFile(SZF_USB_TAB,
                  "hub1=/proc/bus/usb/001/001\nsdq=/proc/bus/usb/001/003\nlp0=/proc/bus/usb/001/004\n"
                  "ip0=/proc/bus/usb/002/005\nsdx=/proc/bus/usb/002/009\n");
    }
    // Built with the fixture object, so it is in place before SetUp puts the list into it, and
    // gone again with that object after the test.
    ProcDirShadow bus_{"/proc/bus"};
};

// The kind comes from the name, the numbers from the list and the texts from the map where it has
// them. The unique id is vendor, product and serial joined by colons, and it is empty when the
// device gives no serial. A serial may hold colons itself, as hub1's does, so the id cannot be
// split at each colon.
TEST_F(UsbDeviceList, DevicesByBusAndDeviceNumber)
{
    const struct {
        const char* name;
        // Speed is a whole number: the "1.5" of device 5 is expected as 1. The count of interfaces
        // is the "#Ifs" of the C: line, hence 0 for blocks without one.
        int kind, bus, level, dev, speed, cls, sub, port, vendor, product, nIfs;
        const char *driver, *manufacturer, *productName, *serial, *unique;
    } cases[] = {
        // The map's names over the device's own.
        {"sdq", USB_DEV_KIND_DISK, 1, 1, 3, 480, 8, 6, 0, 0x0781, 0x5567, 2, "usb-storage", "SanDisk Corp.",
         "Cruzer Blade USB", "4C530001", "0781:5567:4C530001"},
        // Root hubs keep their own names.
        {"hub1", USB_DEV_KIND_OTHER, 1, 0, 1, 480, 9, 0, 0, 0x1d6b, 0x0002, 1, "hub", "Linux 6.1.0 ehci_hcd",
         "EHCI Host Controller", "0000:00:1d.0", "1d6b:0002:0000:00:1d.0"},
        // No interface line, the next block follows: class 0; the vendor is
        // in the map, the product not.
        {"lp0", USB_DEV_KIND_PRINTER, 1, 1, 4, 12, 0, 0, 1, 0x04a9, 0x1234, 0, "", "Canon, Inc.", "Printer", "", ""},
        // The last block, no interface line; the map ends inside its vendor.
        {"ip0", USB_DEV_KIND_IP, 2, 1, 5, 1, 0, 0, 2, 0xabcd, 0x0001, 0, "", "Tail Vendor", "Pad", "", ""},
    };
    for (const auto& c : cases) {
        USB_DEV_INFO info;
        // With 0x55 in every byte, a field the call forgets to set cannot look like the 0 or the
        // empty string that lp0 and ip0 expect.
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(KIVOUSBDevGetInfo(c.name, &info), 0) << c.name;
        EXPECT_EQ(info.kind, c.kind) << c.name;
        EXPECT_EQ(info.bus, c.bus) << c.name;
        EXPECT_EQ(info.level, c.level) << c.name;
        EXPECT_EQ(info.devNum, c.dev) << c.name;
        EXPECT_EQ(info.speed, c.speed) << c.name;
        EXPECT_EQ(info.ifClass, c.cls) << c.name;
        EXPECT_EQ(info.ifSubClass, c.sub) << c.name;
        EXPECT_EQ(info.port, c.port) << c.name;
        EXPECT_EQ(info.vendorId, c.vendor) << c.name;
        EXPECT_EQ(info.productId, c.product) << c.name;
        EXPECT_EQ(info.nInterfaces, c.nIfs) << c.name;
        EXPECT_STREQ(info.szDriver, c.driver) << c.name;
        EXPECT_STREQ(info.szManufacturer, c.manufacturer) << c.name;
        EXPECT_STREQ(info.szProduct, c.productName) << c.name;
        EXPECT_STREQ(info.szSerial, c.serial) << c.name;
        EXPECT_STREQ(info.szUniqueId, c.unique) << c.name;
    }
    // The lookup of ip0 has to get past the bare "T:" line, which is logged and does not end the
    // search.
    EXPECT_TRUE(SyslogContains("fail to parse the line. [T:]"));
}

// The record is written only on success, so a caller may keep using the old contents after -1.
TEST_F(UsbDeviceList, FailuresLeaveTheRecordAlone)
{
    USB_DEV_INFO info, before;
    std::memset(&info, 0x55, sizeof info);
    before = info;
    const struct {
        // sdx has a table row but no block in the list; sdw has no row at all and counts as a
        // wrong argument.
        const char* name;
        int code;
    } cases[] = {{"sdx", ERR_NO_RECORD}, {"sdw", ERR_BAD_PARAMETERS}};
    for (const auto& c : cases) {
        EXPECT_EQ(KIVOUSBDevGetInfo(c.name, &info), -1) << c.name;
        EXPECT_EQ(KVLIBCErrGet(), c.code) << c.name;
    }
    bus_.Remove("usb/devices");
    EXPECT_EQ(KIVOUSBDevGetInfo("sdq", &info), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    EXPECT_EQ(KIVOUSBDevGetInfo(nullptr, &info), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // One comparison covers the four failed calls above, since none of them may touch a byte.
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
}

// Vendor and product are found in one pass, so the vendor's name may already be written when the
// product turns out to be missing. A result of -1 therefore does not mean that both buffers are
// unchanged, as the row for abcd shows.
TEST_F(UsbTables, NameMapLookups)
{
    const struct {
        int vendor, product, result;
        const char *vendorName, *productName;
        int code;
    } cases[] = {
        {0x0781, 0x5571, 0, "SanDisk Corp.", "Cruzer Fit", 0},
        {0x0781, 0x9999, 0, "SanDisk Corp.", "kept", 0},     // the next vendor ends the block
        {0xabcd, 0x0001, -1, "Tail Vendor", "kept", ERR_NOT_FOUND},  // the file ends inside it
        {0x1234, 0x0001, -1, "kept", "kept", ERR_NOT_FOUND},
        {0x1d6b, 0x0002, 0, "kept", "kept", 0},  // root hubs keep their names
    };
    for (const auto& c : cases) {
        // "kept" is set anew for each row, so a name from the row before cannot be mistaken for a
        // result.
        char v[64] = "kept", p[64] = "kept";
        EXPECT_EQ(KIVOUSBDevLookup(c.vendor, v, sizeof v, c.product, p, sizeof p), c.result) << std::hex << c.vendor;
        EXPECT_STREQ(v, c.vendorName);
        EXPECT_STREQ(p, c.productName);
        if (c.code) {
            EXPECT_EQ(KVLIBCErrGet(), c.code);
        }
    }
    // Names are cut to fit with their NUL: 5 bytes hold "SanD" and 4 bytes hold "Cru", and the
    // lookup still succeeds.
    char v[5], p[4];
    EXPECT_EQ(KIVOUSBDevLookup(0x0781, v, sizeof v, 0x5567, p, sizeof p), 0);
    EXPECT_STREQ(v, "SanD");
    EXPECT_STREQ(p, "Cru");
    EXPECT_EQ(KIVOUSBDevLookup(0x0781, nullptr, 4, 0x5567, p, sizeof p), -1);
    EXPECT_EQ(KIVOUSBDevLookup(0x0781, v, -1, 0x5567, p, sizeof p), -1);
    RemoveAll(SZF_USB_MAP);
    EXPECT_EQ(KIVOUSBDevLookup(0x0781, v, sizeof v, 0x5567, p, sizeof p), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
}

// The file names a device path without its leading "/sys". A disk is the card reader when that
// path is found in the place its "device" link leads to.
TEST_F(UsbTables, CardReaderByItsDevicePath)
{
    const std::string reader = "/sys/devices/platform/ehci/usb1/1-1/1-1:1.0/host3/target3:0:0/3:0:0:0";
    fs::create_directories(reader);
    fs::create_directories("/sys/block/sdr");
    // The link is relative, as in a real sysfs: from /sys/block/sdr, "../.." leads to /sys.
    fs::create_symlink("../../devices/platform/ehci/usb1/1-1/1-1:1.0/host3/target3:0:0/3:0:0:0",
                       "/sys/block/sdr/device");
    const struct {
        const char* line;  // nullptr: no file
        int answer;
    } cases[] = {
        {"/devices/platform/ehci/usb1/1-1\n", 1},
        {"/devices/platform/ehci/usb1/1-1", 1},
        {"/devices/platform/ehci/usb1/1-2", 0},  // its last character counts without a line end
        {"/devices/platform/ehci/usb2\n", 0},
        {"\n", 0},  // an empty line names no card reader
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        RemoveAll(SZF_CARD_READER);
        if (c.line)
            WriteFile(SZF_CARD_READER, c.line);
        EXPECT_EQ(KIVOUSBDevIsCardReader("sdr"), c.answer) << (c.line ? c.line : "no file");
    }
    // The last row left no file. With a matching one back in place, the 0 for sdq comes from its
    // missing link.
    WriteFile(SZF_CARD_READER, "/devices/platform/ehci/usb1/1-1\n");
    EXPECT_EQ(KIVOUSBDevIsCardReader("sdq"), 0);  // no device link
    EXPECT_EQ(KIVOUSBDevIsCardReader(nullptr), 0);
}

// The table alone decides: SetUp removed /dev/sdg, and the answer is still 1. A row counts without
// "=" and without a line end, and rows with other names before it do not stop the search.
TEST_F(UsbTables, SataTable)
{
    const struct {
        const char* table;
        int answer;
    } cases[] = {{nullptr, 0}, {"", 0}, {"x=1\n\n", 0}, {"x\nsdg=1\n", 1}, {"sdg", 1}};
    for (const auto& c : cases) {
        RemoveAll(SZF_SATA_TAB);
        if (c.table)
            WriteFile(SZF_SATA_TAB, c.table);
        EXPECT_EQ(KIVOSATADevEnum(), c.answer) << (c.table ? c.table : "no file");
    }
}

}  // namespace
