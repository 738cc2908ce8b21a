// Stored formats between the board (32-bit big-endian) and this machine: the bytes
// each build makes are checked in under fixtures/ as NAME.host.bin and
// NAME.target.bin, and both builds read both. A mismatch prints the bytes made.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devroot.h"
#include "flash/flash.h"
#include "flash/internal.h"
#include "kivo_smart.h"
#include "kvlib_error.h"
#include "kvlib_listdb.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Makes stored bytes with this build's code, compares them as hex with the fixture of the same
// build, then feeds the fixtures of both builds to the readers. The flash directory and the SMART
// page have a fixed byte order, so both fixtures must decode to the same values. The list record
// follows its writer, so the foreign fixture must be refused with an error instead. A deliberate
// change of a format therefore needs new fixtures from both kinds of machine.
constexpr bool kBigEndian = std::endian::native == std::endian::big;
const char* const kBuilds[] = {"host", "target"};
const char* const kThisBuild = kBigEndian ? "target" : "host";

std::string Fixture(const std::string& name, const char* build)
{
    return ReadFile(SourceDir() + "/tests/system/stored/fixtures/" + name + "." + build + ".bin");
}

// The loop variable is unsigned because a signed char of 0x80 or more would shift to a negative
// index into the digit table. Byte 0xFF gives 15 for both halves, so "ff".
std::string Hex(std::string_view bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

FIS_IMAGE_DESC Entry(const char* name, uint32_t base, uint32_t size, uint32_t datalen, uint32_t cksum)
{
    FIS_IMAGE_DESC e;
    // Clearing the struct first gives the bytes not set below a known value. It also leaves a zero
    // after the name, since strncpy adds none to a name that fills the length it is given.
    std::memset(&e, 0, sizeof e);
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.flash_base = base;
    e.mem_base = base - 0xFE000000u;
    e.size = size;
    e.entry_point = 0x00010000u;
    e.data_length = datalen;
    e.desc_cksum = cksum;
    // The complement keeps the two checksums of an entry apart, so mixing up the fields shows:
    // 0x01020304 goes with 0xFEFDFCFB.
    e.file_cksum = ~cksum;
    return e;
}

const FIS_IMAGE_DESC kDirectory[] = {
    Entry("RedBoot", 0xFF800000u, 0x00040000u, 0x0003A2C1u, 0x01020304u),
    Entry("zImage", 0xFF840000u, 0x00200000u, 0x001F0E99u, 0xA1B2C3D4u),
    Entry("FIS directory", 0xFFFE0000u, 0x00010000u, 0x00001000u, 0x80000001u),
};

TEST(StoredFormats, FisDirectoryIsBigEndianOnEveryBuild)
{
    // Room for three entries; the loop below steps by a plain 256, so FIS_IMAGE_DESC_SIZE has to
    // agree with it.
    std::string made(sizeof kDirectory / sizeof kDirectory[0] * FIS_IMAGE_DESC_SIZE, '\0');
    for (size_t i = 0; i < std::size(kDirectory); ++i)
        updt::flash::EncodeFisEntry(kDirectory[i], reinterpret_cast<unsigned char*>(made.data()) + i * 256);
    EXPECT_EQ(Hex(made), Hex(Fixture("fis_directory", kThisBuild)));
    // The flash base of the first entry as it lies on the flash.
    EXPECT_EQ(Hex(made.substr(16, 4)), "ff800000");

    for (const char* build : kBuilds) {
        const std::string bytes = Fixture("fis_directory", build);
        // A fixture of the wrong length ends the test here, before the decoder is pointed past the
        // end of the string.
        ASSERT_EQ(bytes.size(), made.size()) << build;
        for (size_t i = 0; i < std::size(kDirectory); ++i) {
            FIS_IMAGE_DESC e;
            updt::flash::DecodeFisEntry(reinterpret_cast<const unsigned char*>(bytes.data()) + i * 256, &e);
            const FIS_IMAGE_DESC& want = kDirectory[i];
            EXPECT_STREQ(e.name, want.name) << build;
            EXPECT_EQ(e.flash_base, want.flash_base) << build << " " << want.name;
            EXPECT_EQ(e.mem_base, want.mem_base) << build << " " << want.name;
            EXPECT_EQ(e.size, want.size) << build << " " << want.name;
            EXPECT_EQ(e.entry_point, want.entry_point) << build << " " << want.name;
            EXPECT_EQ(e.data_length, want.data_length) << build << " " << want.name;
            EXPECT_EQ(e.desc_cksum, want.desc_cksum) << build << " " << want.name;
            EXPECT_EQ(e.file_cksum, want.file_cksum) << build << " " << want.name;
        }
    }
}

// A values page as a drive sends it: little-endian whatever the host.
std::string SmartValues()
{
    // Each row is an attribute in page order: id, two bytes of flags, value, worst, then six raw
    // bytes. The flags 0x22, 0x01 of the second row read as 0x0122.
    std::string page = SmartPage({{9, 0x32, 0x00, 99, 99, 0x10, 0x27, 0x00, 0x00, 0x01, 0x00},
                                  {194, 0x22, 0x01, 110, 98, 0x28, 0x00, 0x14, 0x00, 0x3A, 0x00}},
                                 false);
    page[0] = 0x10, page[1] = 0x00;      // revision 16
    page[364] = 0x34, page[365] = 0x12;  // off-line collection time 0x1234 s
    page[368] = 0x03, page[369] = 0x01;  // capability 0x0103
    // The last byte brings the sum of all 512 bytes to 0 modulo 256: a sum of 0x1234 needs 0xCC.
    // It has to be worked out after the patches above, which change the sum.
    unsigned sum = 0;
    for (size_t i = 0; i < 511; ++i)
        sum += static_cast<unsigned char>(page[i]);
    page[511] = static_cast<char>(-sum & 0xFF);
    return page;
}

TEST(StoredFormats, SmartValuesPageReadsTheSameOnEveryBuild)
{
    const std::string made = SmartValues();
    EXPECT_EQ(Hex(made), Hex(Fixture("smart_values", kThisBuild)));

    WriteFile("/dev/sdk", "");
    SimDisk sim("sdk");
    for (const char* build : kBuilds) {
        sim.Put("smart_values", Fixture("smart_values", build));
        SMART_VALUES v;
        // A failed read ends the test, as v would hold nothing worth comparing.
        ASSERT_EQ(SmartDataRead("/dev/sdk", &v, nullptr), 0) << build;
        EXPECT_EQ(v.revision, 0x10) << build;
        EXPECT_EQ(v.offlineTime, 0x1234) << build;
        EXPECT_EQ(v.smartCapability, 0x0103) << build;
        EXPECT_EQ(v.rgAttr[0].id, 9) << build;
        EXPECT_EQ(v.rgAttr[0].flags, 0x0032) << build;
        EXPECT_EQ(v.rgAttr[1].flags, 0x0122) << build;
        char text[32];
        // The raw bytes 10 27 00 00 01 00, low byte first, make 0x100002710, which is 4294977296.
        // The value needs more than 32 bits, so a reader that cuts it short would give 10000.
        EXPECT_EQ(SmartAttribRawValueParse(text, &v.rgAttr[0]), 0x0100002710LL) << build;
        EXPECT_STREQ(text, "4294977296") << build;
        // The temperature is the lowest raw byte, 0x28 = 40; the higher raw bytes 0x14 and 0x3A
        // must not get into it.
        EXPECT_EQ(SmartTemperatureGet(&v), 40) << build;
    }
    RemoveAll("/dev/sdk");
}

// Lets unique_ptr release lists through the library's own function. The deleter is not called for
// a null pointer, so a refused unpack can be held in a List too.
struct ListFree {
    void operator()(PKVLIBSZLIST p) const { KVLIBCSzListFree(p); }
};
using List = std::unique_ptr<KVLIBSZLIST, ListFree>;

// Builds the word from single bytes, so the result depends on the order asked for and not on this
// machine: 00 00 02 00 as big-endian and 00 02 00 00 as little-endian are both 512. The caller
// must make sure that four bytes lie at the offset.
uint32_t Word(const std::string& r, size_t off, bool bigEndian)
{
    const auto* p = reinterpret_cast<const unsigned char*>(r.data()) + off;
    return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                     : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// A list record holds its words in the order of the host that wrote it: each
// build reads its own, and refuses the other's rather than misread it.
TEST(StoredFormats, ListRecordsKeepTheirWritersByteOrder)
{
    PKVLIBSZLIST raw = KVLIBCSzListAlloc(0);
    KVLIBCSzListPush(&raw, "alice");
    // Only index 0 is filled at this point, so inserting at 2 leaves a gap; the record is expected
    // to hold it as an empty string at index 1, which makes four items.
    KVLIBCSzListInsert(&raw, 2, "bob");
    KVLIBCSzListPush(&raw, "carol");
    raw->sortMode = KVLIBSZLIST_UNSORTED;
    // Ownership passes over only after the last call that takes &raw, as such a call can change
    // the pointer.
    List list(raw);
    void* packed = KVLIBCListDBPack(list.get(), list->cbAlloc);
    ASSERT_NE(packed, nullptr);
    // The length is given because the record contains zero bytes, and the copy is made before the
    // packed block is freed.
    const std::string made(static_cast<const char*>(packed), static_cast<size_t>(list->cbAlloc));
    std::free(packed);
    EXPECT_EQ(Hex(made), Hex(Fixture("list_record", kThisBuild)));

    for (const char* build : kBuilds) {
        const std::string r = Fixture("list_record", build);
        const bool writerBig = std::string(build) == "target";
        ASSERT_EQ(r.size(), 512u) << build;
        EXPECT_EQ(Word(r, 0, writerBig), 512u) << build;
        EXPECT_EQ(Word(r, 4, writerBig), 4u) << build;
        EXPECT_EQ(Word(r, 20, writerBig), 511u) << build;
        // Clears the last error, so that the code checked below can only come from this unpack.
        KVLIBCErrSet(0, nullptr, 0);
        List back(KVLIBCListDBUnpack(r.data(), static_cast<int>(r.size())));
        // Read in the wrong order, the first word of a 512-byte record would be 131072.
        if (writerBig != kBigEndian) {
            EXPECT_EQ(back, nullptr) << build;
            EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT) << build;
            continue;
        }
        ASSERT_NE(back, nullptr) << build;
        ASSERT_EQ(back->nItem, 4) << build;
        EXPECT_STREQ(KVLIBCSzListGet(back.get(), 0), "alice");
        EXPECT_STREQ(KVLIBCSzListGet(back.get(), 1), "");
        EXPECT_STREQ(KVLIBCSzListGet(back.get(), 2), "bob");
        EXPECT_STREQ(KVLIBCSzListGet(back.get(), 3), "carol");
    }
}

}  // namespace
