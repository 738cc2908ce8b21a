/*
 * Checks the pool's metadata area, a header followed by fixed-size key/value records, and the
 * volume naming and deletion built on it. The tests write an area byte by byte, run library calls
 * against group /dev/vg1 and, where a call changes the area, read the raw bytes back. The naming
 * tests add a space mapping, and the deletion test adds the recorded calls of lvremove and
 * dmsetup. No test here removes the area, so each one writes the contents it depends on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_pool_meta.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

constexpr const char* kArea = "/dev/vg1/kivo_vg_reserved_area";

// Gives exactly 1024 bytes: longer text is cut, shorter text is padded with NULs. Text of 1024
// characters fills the field and leaves no terminator, so a reader has to add one.
std::string Field(const std::string& s)
{
    std::string f = s.substr(0, 1024);
    f.resize(1024, '\0');
    return f;
}

std::string Be(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An area as the outside tools lay it out: header, then key/value records.
void WriteArea(uint32_t counts, const std::vector<std::pair<std::string, std::string>>& records,
               const std::string& magic = POOL_META_MAGIC, uint32_t version = 1)
{
    // The magic takes 64 bytes, the version sits at 64 and counts at 68, so records start at 72.
    // Slot and Counts use the same offsets and must change together with this line.
    std::string a = Field(magic).substr(0, 64) + Be(version) + Be(counts);
    for (const auto& [k, v] : records)
        a += Field(k) + Field(v);
    // Four blank slots of 2048 bytes follow the last record. A count that is too high by more than
    // four therefore runs off the end of the file.
    a += std::string(4 * 2048, '\0');
    WriteFile(kArea, a);
}

std::string Slot(int i)
{
    return ReadFile(kArea).substr(72 + 2048 * i, 2048);
}

// Each byte goes through uint8_t first, since a signed char of 0x80 or more would be sign-extended
// into the higher bits.
uint32_t Counts()
{
    const std::string a = ReadFile(kArea);
    return (uint32_t(uint8_t(a[68])) << 24) | (uint32_t(uint8_t(a[69])) << 16) | (uint32_t(uint8_t(a[70])) << 8) |
           uint8_t(a[71]);
}

// Owns one hash for a scope. Enumeration takes the address of p, so the destructor frees whatever
// p holds at the end, even when an assertion leaves the test early.
struct Hash {
    Hash() : p(KVLIBCSzHashAlloc(1024)) {}
    ~Hash() { KVLIBCSzHashFree(p); }
    PKVLIBSZHASH p;
};

TEST(PoolMeta, EmptyAreaAnswersNothing)
{
    // Records beyond counts are never read.
    WriteArea(0, {{"volume_1", "stale"}});
    char buf[64] = "untouched";
    const POOL_META_QUERY byKey = {"volume_1", nullptr}, byValue = {nullptr, "stale"};
    // Zero does not mean found. This call returns 0 for a hit as well, so only the buffer tells
    // the two apart, unlike pfnGetByKey, which returns 1 for a hit.
    EXPECT_EQ(KIVOSpacePoolMetaGet("/dev/vg1", &byKey, buf, sizeof buf), 0);
    EXPECT_EQ(KIVOSpacePoolMetaGet("/dev/vg1", &byValue, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "untouched");
    Hash h;
    EXPECT_EQ(KIVOSpacePoolMetaEnum("/dev/vg1", &h.p), 0);
    EXPECT_EQ(h.p->nItems, 0);
    EXPECT_EQ(KIVOSpacePoolMetaDelete("/dev/vg1", "volume_1"), 0);
    EXPECT_EQ(Counts(), 0u);
}

TEST(PoolMeta, AddReusesTheFirstDeletedSlot)
{
    // counts is the number of live records, not of slots: it is 1 here although two slots are
    // filled. A walk must pass over the deleted slot without counting it, or it would stop before
    // beta.
    WriteArea(1, {{POOL_META_DELETED, "old value bytes"}, {"beta", "B"}});
    POOL_META meta = {};
    POOL_META_OPERATOR ops = {};
    ASSERT_EQ(KIVOSpacePoolMetaOpen("/dev/vg1", O_RDWR, &meta, &ops), 0);
    EXPECT_EQ(meta.counts, 1u);
    // The duplicate lies behind the free slot, so an add must look through the live records before
    // it settles on a place.
    EXPECT_EQ(ops.pfnAdd(&meta, "beta", "again"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_KEY_EXISTS);
    // A value of 1100 characters is stored as 1023, which leaves the last byte of the field for
    // the terminator.
    EXPECT_EQ(ops.pfnAdd(&meta, "gamma", std::string(1100, 'g').c_str()), 0);
    EXPECT_EQ(meta.counts, 2u);
    char buf[2048];
    EXPECT_EQ(ops.pfnGetByKey(&meta, "gamma", buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), std::string(1023, 'g'));
    // Set changes only a key that exists and then returns 1. For zeta it returns 0 and adds
    // nothing, which the count of 2 after the close confirms.
    EXPECT_EQ(ops.pfnSet(&meta, "beta", "B2"), 1);
    EXPECT_EQ(ops.pfnSet(&meta, "zeta", "Z"), 0);
    EXPECT_EQ(ops.pfnGetByValue(&meta, "B2", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "beta");
    char small[3];
    EXPECT_EQ(ops.pfnGetByKey(&meta, "beta", small, sizeof small), 1);
    EXPECT_STREQ(small, "B2");
    KIVOSpacePoolMetaClose(&meta);
    EXPECT_EQ(meta.fd, -1);
    // The explicit length keeps the NUL in the expected text. Without it the constructor would
    // stop at five characters, which never equal the six taken from the slot.
    EXPECT_EQ(Slot(0).substr(0, 6), std::string("gamma\0", 6));
    EXPECT_EQ(Counts(), 2u);

    // A delete marks the slot and keeps its value bytes; the next add takes it.
    ASSERT_EQ(KIVOSpacePoolMetaDelete("/dev/vg1", "beta"), 0);
    EXPECT_EQ(Slot(1), Field(POOL_META_DELETED) + Field("B2"));
    EXPECT_EQ(Counts(), 1u);
    Hash h;
    ASSERT_EQ(KIVOSpacePoolMetaEnum("/dev/vg1", &h.p), 0);
    EXPECT_EQ(h.p->nItems, 1);
    ASSERT_EQ(KIVOSpacePoolMetaOpen("/dev/vg1", O_RDWR, &meta, &ops), 0);
    EXPECT_EQ(ops.pfnAdd(&meta, "delta", "D"), 0);
    KIVOSpacePoolMetaClose(&meta);
    EXPECT_EQ(Slot(1).substr(0, 5), "delta");
    EXPECT_EQ(Counts(), 2u);
    // A record holding 1024 characters reads whole.
    WriteArea(1, {{"volume_9", std::string(1024, 'v')}});
    char whole[1100];
    const POOL_META_QUERY q = {"volume_9", nullptr};
    ASSERT_EQ(KIVOSpacePoolMetaGet("/dev/vg1", &q, whole, sizeof whole), 0);
    EXPECT_EQ(std::strlen(whole), 1024u);
}

// Hundreds of records, read in batches of several sizes: every live pair
// comes out whole, deleted slots between them are passed over, fields of
// 1024 characters keep all of them, and a search finds the last one.
TEST(PoolMeta, ManyRecordsAcrossReads)
{
    std::vector<std::pair<std::string, std::string>> records;
    uint32_t live = 0;
    for (int i = 0; i < 700; ++i) {
        // Slots 3, 10, 17 and so on are deleted, 100 of the 700, which leaves live at 600.
        if (i % 7 == 3) {
            records.emplace_back(POOL_META_DELETED, "gone " + std::to_string(i));
            continue;
        }
        ++live;
        records.emplace_back("volume_" + std::to_string(i), "value of " + std::to_string(i));
    }
    const std::string longKey(1024, 'k'), longValue(1024, 'v');
    // Slot 300 is a live one (300 % 7 is 6), so replacing its pair keeps live right. The key
    // volume_300 disappears with it, hence the exception in the loop below.
    records[300] = {longKey, longValue};
    WriteArea(live, records);
    Hash h;
    ASSERT_EQ(KIVOSpacePoolMetaEnum("/dev/vg1", &h.p), 0);
    EXPECT_EQ(h.p->nItems, static_cast<int>(live));
    for (int i = 0; i < 700; ++i) {
        const char* v = KVLIBCSzHashGetValue(h.p, ("volume_" + std::to_string(i)).c_str());
        if (i % 7 == 3 || i == 300)
            EXPECT_EQ(v, nullptr) << i;
        else
            EXPECT_STREQ(v, ("value of " + std::to_string(i)).c_str()) << i;
    }
    EXPECT_STREQ(KVLIBCSzHashGetValue(h.p, longKey.c_str()), longValue.c_str());
    char buf[64];
    const POOL_META_QUERY last = {"volume_699", nullptr};
    ASSERT_EQ(KIVOSpacePoolMetaGet("/dev/vg1", &last, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "value of 699");

    // An area that ends before its count: the walk fails, nothing is made up.
    WriteArea(live + 20, records);
    Hash short_;
    // 620 records are promised, but the area holds 600 live ones and four blank slots, so the walk
    // meets the end of the file even if it counts the blanks.
    EXPECT_EQ(KIVOSpacePoolMetaEnum("/dev/vg1", &short_.p), -1);
}

TEST(PoolMeta, BadHeadersFailEveryWrapper)
{
    const struct {
        const char* magic;
        uint32_t version;
    } bad[] = {{POOL_META_MAGIC, 2}, {"KIVOTERA_POOL_META_SUPER_BLOCX", 1}};
    for (const auto& b : bad) {
        WriteArea(1, {{"volume_1", "x"}}, b.magic, b.version);
        char buf[16];
        const POOL_META_QUERY q = {"volume_1", nullptr};
        EXPECT_EQ(KIVOSpacePoolMetaGet("/dev/vg1", &q, buf, sizeof buf), -1);
        Hash h;
        EXPECT_EQ(KIVOSpacePoolMetaEnum("/dev/vg1", &h.p), -1);
        EXPECT_EQ(KIVOSpacePoolMetaDelete("/dev/vg1", "volume_1"), -1);
        POOL_META meta = {};
        POOL_META_OPERATOR ops = {};
        EXPECT_EQ(KIVOSpacePoolMetaOpen("/dev/vg1", O_RDONLY, &meta, &ops), -1);
        // meta started zeroed, and 0 is a valid descriptor. A failed open has to store -1, or meta
        // would seem to hold descriptor 0.
        EXPECT_EQ(meta.fd, -1);
    }
    // A short area: its record cannot be read.
    WriteFile(kArea, Field(POOL_META_MAGIC).substr(0, 64) + Be(1) + Be(1) + "short");
    char buf[16];
    const POOL_META_QUERY q = {"volume_1", nullptr};
    EXPECT_EQ(KIVOSpacePoolMetaGet("/dev/vg1", &q, buf, sizeof buf), -1);
    EXPECT_EQ(KIVOSpacePoolMetaGet("/dev/vg9", &q, buf, sizeof buf), -1);
    // This short area would give -1 anyway, so the error code is what shows that the zero size was
    // refused.
    EXPECT_EQ(KIVOSpacePoolMetaGet("/dev/vg1", &q, buf, 0), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

TEST(PoolMeta, Naming)
{
    WriteArea(2, {{"iscsi_3", "lun-three"}, {"volume_2", "Desc"}});
    KIVO_BLOCK block = {};
    block.spaceType = 2;
    std::strcpy(block.szPath, "iqn.lun");
    // kind is 1 for a volume, 2 for a LUN and 0 otherwise. volume_12 becomes /volume12 from its
    // name alone, iscsi_3 is looked up in the area, and lv takes its path from the block. iscsi_7
    // has no record, yet it still parses, with an empty path.
    const struct {
        const char* name;
        int result, kind;
        const char* path;
    } cases[] = {
        {"volume_12", 0, 1, "/volume12"}, {"iscsi_3", 0, 2, "lun-three"}, {"lv", 0, 2, "iqn.lun"},
        {POOL_META_AREA_NAME, 0, 0, ""}, {"iscsi_7", 0, 2, ""} /* no record: no path */, {"swap", -1, 0, ""},
    };
    for (const auto& c : cases) {
        LVM_LV_INFO lv = {};
        std::strcpy(lv.szName, c.name);
        const POOL_LV_ENTRY e = {&block, &lv, "/dev/vg1"};
        char buf[64] = "";
        int kind = 0;
        EXPECT_EQ(KIVOSpacePoolLVNameParse(&e, buf, sizeof buf, &kind), c.result) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_STREQ(buf, c.path) << c.name;
    }
    LVM_LV_INFO lv = {};
    std::strcpy(lv.szName, "lv");
    const POOL_LV_ENTRY noBlock = {nullptr, &lv, "/dev/vg1"};
    char buf[64];
    int kind = 0;
    EXPECT_EQ(KIVOSpacePoolLVNameParse(&noBlock, buf, sizeof buf, &kind), -1);

    // The way back: /volume3 needs no record, lv stays as it is, and lun-three is found by
    // searching the area's values.
    const struct {
        const char* path;
        const char* name;
    } reverse[] = {{"/volume3", "volume_3"}, {"lv", "lv"}, {"lun-three", "iscsi_3"}};
    for (const auto& r : reverse) {
        const POOL_LV_SPACE s = {r.path, "/dev/vg1"};
        ASSERT_EQ(KIVOSpacePoolLVNameGet(&s, buf, sizeof buf), 0) << r.path;
        EXPECT_STREQ(buf, r.name);
    }
    const POOL_LV_SPACE noGroup = {"lun-x", nullptr};
    EXPECT_EQ(KIVOSpacePoolLVNameGet(&noGroup, buf, sizeof buf), -1);
}

TEST(PoolMeta, NewISCSINames)
{
    RemoveFixtureArrays();
    auto map = [](int luns) {
        std::string refs;
        for (int i = 0; i < luns; ++i)
            refs += "<iscsitrg path=\"lun" + std::to_string(i) + "\" dev_path=\"/dev/vg1/iscsi_" + std::to_string(i) +
                    "\"/>";
        WriteFile(SZF_SPACE_MAPPING, "<spaces><space path=\"/dev/vg1\" reference=\"@storage_pool\"><device>"
                                     "<lvm path=\"/dev/vg1\" status=\"normal\"/></device><reference><iscsitrgs>" +
                                         refs + "</iscsitrgs></reference></space></spaces>");
    };
    map(2);
    char buf[32];
    ASSERT_EQ(KIVOSpacePoolLVNewISCSIName("/dev/vg1", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "iscsi_2");
    WriteArea(0, {});
    // The empty area has no record with this value, so the lookup falls back to a new name, the
    // same iscsi_2 as above.
    const POOL_LV_SPACE unknown = {"lun-new", "/dev/vg1"};
    ASSERT_EQ(KIVOSpacePoolLVNameGet(&unknown, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "iscsi_2");
    map(1000);
    EXPECT_EQ(KIVOSpacePoolLVNewISCSIName("/dev/vg1", buf, sizeof buf), -1);
    EXPECT_EQ(KIVOSpacePoolLVNewISCSIName("/dev/vg2", buf, sizeof buf), -1);
    RemoveAll("/tmp/space");
}

TEST(PoolLV, DeleteRemovesTheVolumeThenItsKey)
{
    for (const char* t : {"/sbin/lvremove", "/sbin/dmsetup"})
        InstallCannedTool(t);
    WriteArea(2, {{"volume_2", "Desc"}, {"iscsi_0", "lun-0"}});
    WriteFile("/dev/vg1/iscsi_0", "");
    EXPECT_EQ(KIVOSpacePoolLVDelete("/dev/vg1", "/dev/vg1/volume_2"), 0);
    EXPECT_EQ(ReadFakeArgs("lvremove"), (std::vector<std::string>{"-f /dev/vg1/volume_2"}));
    EXPECT_TRUE(ReadFakeArgs("dmsetup").empty());
    EXPECT_EQ(Counts(), 1u);

    // lvremove fails: the forced removal takes the nodes, then the key goes.
    CannedAnswer("lvremove", "", "", 5);
    EXPECT_EQ(KIVOSpacePoolLVDelete("/dev/vg1", "iscsi_0"), 0);
    EXPECT_EQ(ReadFakeArgs("dmsetup"), (std::vector<std::string>{"remove /dev/mapper/vg1-iscsi_0"}));
    EXPECT_FALSE(FileExists("/dev/vg1/iscsi_0"));
    EXPECT_EQ(Counts(), 0u);

    // Both fail: the volume stayed, and so does its description.
    WriteArea(1, {{"volume_5", "Five"}});
    CannedAnswer("dmsetup", "", "device busy\n", 1);
    EXPECT_EQ(KIVOSpacePoolLVDelete("/dev/vg1", "volume_5"), -1);
    EXPECT_EQ(Counts(), 1u);
    EXPECT_EQ(ReadFile("/var/log/dmsetup_remove_log"), "device busy\n");

    // Clears the calls recorded so far, so that the empty lists below speak for the refused names
    // alone.
    RemoveAll("/tmp/fake.lvremove.args");
    RemoveAll("/tmp/fake.dmsetup.args");
    // Empty, dot and slash-ended names would point at the group directory or its parent, which a
    // forced removal must not reach. The others carry characters that mean something to a shell.
    for (const char* refused : {"", ".", "..", "/dev/vg1/", "a b", "x;rm -rf", "v$(id)"}) {
        EXPECT_EQ(KIVOSpacePoolLVDelete("/dev/vg1", refused), -1) << refused;
    }
    EXPECT_TRUE(ReadFakeArgs("lvremove").empty());
    EXPECT_TRUE(ReadFakeArgs("dmsetup").empty());
    EXPECT_TRUE(FileExists("/dev/vg1"));
    EXPECT_EQ(KIVOSpacePoolLVDelete(nullptr, "volume_1"), -1);
}

}  // namespace
