/*
 * Exercises storing string lists in a key/value database file: packing a list block into a record,
 * keying it by upper-cased name, and validating it when read back. The fixture opens a new
 * database for each test and builds a small four-slot list that is stored, compared byte for byte,
 * or packed and damaged. Lists are held in an owning pointer, but calls that may move the block
 * need the raw pointer, so ownership is released before such a call and taken back after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kvlib_error.h"
#include "kvlib_listdb.h"

namespace {

struct ListFree {
    void operator()(PKVLIBSZLIST p) const { KVLIBCSzListFree(p); }
};
using List = std::unique_ptr<KVLIBSZLIST, ListFree>;

// Copies the texts, so the result stays valid after the list is freed. A hole comes out as "",
// just like a pushed empty string. The list must not be null.
std::vector<std::string> Items(PKVLIBSZLIST l)
{
    std::vector<std::string> v;
    for (int i = 0; i < l->nItem; ++i)
        v.emplace_back(KVLIBCSzListGet(l, i));
    return v;
}

class ListDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A file left by an earlier run that stopped early would bring its old records into this
        // test.
        unlink(path_);
        db_ = KVLIBCBdbOpen(path_, O_RDWR | O_CREAT, 0);
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override
    {
        KVLIBCBdbClose(db_);
        unlink(path_);
    }
    // A list of group members with a hole at index 1.
    static List Members(int sortMode = KVLIBSZLIST_UNSORTED)
    {
        // Kept as a raw pointer until the end because push and insert take its address and may
        // replace the block.
        PKVLIBSZLIST l = KVLIBCSzListAlloc(0);
        KVLIBCSzListPush(&l, "alice");
        // Only slot 0 is filled here, so inserting at 2 leaves slot 1 as the hole and makes the
        // count 3. The next push lands in slot 3.
        KVLIBCSzListInsert(&l, 2, "bob");
        KVLIBCSzListPush(&l, "");
        // Only sets the field; the items are not reordered. A test can thus tell whether the mode
        // is stored without the list being sorted on the way.
        l->sortMode = sortMode;
        return List(l);
    }
    // The packed bytes of Members(), to damage.
    static std::vector<unsigned char> Record()
    {
        List l = Members();
        // Packs the whole block. The result is a separate buffer released with free(), not with
        // the list's own free function.
        void* p = KVLIBCListDBPack(l.get(), l->cbAlloc);
        std::vector<unsigned char> v(static_cast<unsigned char*>(p), static_cast<unsigned char*>(p) + l->cbAlloc);
        free(p);
        return v;
    }

    const char* path_ = "/tmp/listdb-test.db";
    PKVLIBBDB db_ = nullptr;
};

// Writes a header field or slot in native byte order. The offset is not checked, so off + 4 must
// stay within the record.
void Put32(std::vector<unsigned char>& r, size_t off, uint32_t v) { memcpy(r.data() + off, &v, 4); }
uint32_t Get32(const std::vector<unsigned char>& r, size_t off)
{
    uint32_t v;
    memcpy(&v, r.data() + off, 4);
    return v;
}

}  // namespace

TEST_F(ListDbTest, StoredListsReadBackUnderAnyLetterCase)
{
    List members = Members(KVLIBSZLIST_SORT_STR);
    // Leftovers of the heap in the free gap.
    const size_t gap = KVLIBSZLIST_HEADER_SIZE + KVLIBSZLIST_SLOT_SIZE * members->nItem;
    // pStrTop is an offset from the start of the block, not a pointer. The free gap runs from the
    // end of the slots up to it.
    const size_t top = members->pStrTop;
    char* block = reinterpret_cast<char*>(members.get());
    memset(block + gap, 'G', top - gap);
    ASSERT_EQ(KVLIBCListDBSet(db_, "Admins", members.get()), 0);
    List back(KVLIBCListDBGet(db_, "aDMINS"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Items(back.get()), (std::vector<std::string>{"alice", "", "bob", ""}));
    // Items() shows "" for both slot 1 and slot 3, so the hole is checked by its offset instead.
    EXPECT_EQ(back->item[1], back->pEmpty) << "the hole stays a hole";
    EXPECT_EQ(back->sortMode, KVLIBSZLIST_SORT_STR);
    EXPECT_EQ(back->cbAlloc, 512);
    // The record is the block byte for byte, but for the free gap, which is cleared.
    const char* stored = reinterpret_cast<const char*>(back.get());
    EXPECT_EQ(memcmp(stored, block, gap), 0);
    EXPECT_EQ(memcmp(stored + top, block + top, 512 - top), 0);
    EXPECT_EQ(std::string(stored + gap, top - gap), std::string(top - gap, '\0'));
    // The unpacked list is a working list: it grows like any other.
    PKVLIBSZLIST l = back.release();
    ASSERT_GE(KVLIBCSzListPush(&l, std::string(700, 'x').c_str()), 0);
    back.reset(l);
    EXPECT_EQ(KVLIBCSzListGet(back.get(), 0), std::string("alice"));

    // Names that upper-case to another byte length: the key is the upper-cased text.
    ASSERT_EQ(KVLIBCListDBSet(db_, "stra\xC3\x9F" "e", members.get()), 0);
    // The sharp s becomes "SS", so this lookup succeeds only if upper-casing handles whole
    // characters and not just ASCII letters.
    EXPECT_NE(List(KVLIBCListDBGet(db_, "STRASSE")), nullptr);

    // With their NULs the 300 names take 60 + 630 + 1600 = 2290 bytes, and their slots 1200 more,
    // so this record is far larger than the 512 bytes of the small list.
    List big(KVLIBCSzListAlloc(0));
    for (int i = 0; i < 300; ++i) {
        PKVLIBSZLIST p = big.release();
        KVLIBCSzListPush(&p, ("user" + std::to_string(i)).c_str());
        big.reset(p);
    }
    ASSERT_EQ(KVLIBCListDBSet(db_, "many", big.get()), 0);
    List bigBack(KVLIBCListDBGet(db_, "MANY"));
    ASSERT_NE(bigBack, nullptr);
    EXPECT_EQ(Items(bigBack.get()), Items(big.get()));
}

TEST_F(ListDbTest, KeyFormsAndCursorWalks)
{
    List members = Members();
    ASSERT_EQ(KVLIBCListDBSet1(db_, "marked", members.get(), 1), 0);
    ASSERT_EQ(KVLIBCListDBSet1(db_, "plain", members.get(), 0), 0);

    void* p = nullptr;
    size_t cb = 0;
    EXPECT_EQ(KVLIBCBdbGet(db_, "#MARKED", 8, &p, &cb), 0) << "\"#\", the upper-cased name and its NUL";
    EXPECT_EQ(KVLIBCBdbGet(db_, "PLAIN", 6, &p, &cb), 0);
    EXPECT_EQ(cb, 512u);

    // Starts at the first record; the loop switches to NEXT after each hit so that the walk moves
    // on.
    KVLIBCBdbCursorSetType(db_, KVLIBBDB_CURSOR_FIRST);
    void* k = nullptr;
    size_t cbK = 0;
    std::vector<std::string> seen;
    while (KVLIBCBdbCursorGet(db_, 1, &k, &cbK, &p, &cb) == 0) {
        seen.emplace_back(static_cast<char*>(k));
        KVLIBCBdbCursorSetType(db_, KVLIBBDB_CURSOR_NEXT);
    }
    // "#MARKED" is in the database too, yet this walk does not report it.
    EXPECT_EQ(seen, std::vector<std::string>{"PLAIN"});
    // The same k and p are handed to each cursor call, p already carrying the result of the gets
    // above, and each is freed once after the walk.
    KVLIBCBdbFree(k);
    KVLIBCBdbFree(p);

    EXPECT_EQ(List(KVLIBCListDBGet1(db_, "Plain", 0)) != nullptr, true);
    // Clears the error so that the code checked below must come from the failed lookup.
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCListDBGet(db_, "plain"), nullptr) << "stored without \"#\"";
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
    EXPECT_EQ(KVLIBCListDBGet(db_, "never-stored"), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_FOUND);
}

TEST_F(ListDbTest, DamagedRecordsAreRefused)
{
    const std::vector<unsigned char> good = Record();
    // The undamaged record must unpack, otherwise the refusals below would prove nothing about the
    // damage.
    ASSERT_NE(List(KVLIBCListDBUnpack(good.data(), static_cast<int>(good.size()))), nullptr);
    const uint32_t top = Get32(good, 16);
    // Each case breaks one rule of the layout: 32-bit fields at offsets 0 to 20, then 4-byte slots
    // from 24. The wrapping count shows why sizes need care: 0x40000001 * 4 is 0x100000004, which
    // is just 4 in 32 bits. A count of 200 needs 800 bytes of slots in a 512-byte block.
    const struct {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
    } cases[] = {
        {"cbAlloc not the length", [](auto& r) { Put32(r, 0, 1024); }},
        {"cbAlloc negative", [](auto& r) { Put32(r, 0, 0xFFFFFE00u); }},
        {"negative count", [](auto& r) { Put32(r, 4, 0xFFFFFFFFu); }},
        {"count that wraps the slot area", [](auto& r) { Put32(r, 4, 0x40000001u); }},
        {"slots over the strings", [](auto& r) { Put32(r, 4, 200); }},
        {"cbFree disagrees", [](auto& r) { Put32(r, 8, Get32(r, 8) + 4); }},
        {"unknown sort mode", [](auto& r) { Put32(r, 12, 2); }},
        {"string top past the end", [](auto& r) { Put32(r, 16, 513); }},
        {"pEmpty not the last byte", [](auto& r) { Put32(r, 20, 510); }},
        {"last byte not NUL", [](auto& r) { r[511] = 'x'; }},
        {"item past the end", [](auto& r) { Put32(r, 24, 512); }},
        {"item far away", [](auto& r) { Put32(r, 24, 0x7FFFFFFFu); }},
        {"item in the free gap", [top](auto& r) { Put32(r, 24, top - 1); }},
        {"item in the header", [](auto& r) { Put32(r, 28, 4); }},
    };
    for (const auto& c : cases) {
        // A new copy for each case, so damage does not add up and hide which check refused it.
        std::vector<unsigned char> r = good;
        c.damage(r);
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KVLIBCListDBUnpack(r.data(), static_cast<int>(r.size())), nullptr) << c.what;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT) << c.what;
        // The same damage read back from a database file.
        ASSERT_EQ(KVLIBCBdbSet(db_, "#DAMAGED", 9, r.data(), r.size()), 0);
        // The name is upper-cased and prefixed to "#DAMAGED", the key just written, whose length
        // of 9 includes the NUL.
        EXPECT_EQ(KVLIBCListDBGet(db_, "damaged"), nullptr) << c.what;
    }
    // Records cut short or too small to be a list block.
    EXPECT_EQ(KVLIBCListDBUnpack(good.data(), 511), nullptr);
    // Copied into a vector of its own, so the buffer really ends at 100 bytes while its header
    // still claims 512.
    std::vector<unsigned char> tiny(good.begin(), good.begin() + 100);
    EXPECT_EQ(KVLIBCListDBUnpack(tiny.data(), 100), nullptr);
    EXPECT_TRUE(kivo::test::SyslogContains("damaged list record"));
}

TEST_F(ListDbTest, Arguments)
{
    List members = Members();
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCListDBPack(nullptr, 512), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCListDBPack(members.get(), 0), nullptr);
    // The block is 512 bytes, so a length of 513 is one byte too many.
    EXPECT_EQ(KVLIBCListDBPack(members.get(), 513), nullptr) << "beyond the block";
    EXPECT_EQ(KVLIBCListDBUnpack(nullptr, 512), nullptr);
    EXPECT_EQ(KVLIBCListDBUnpack("x", 0), nullptr);
    EXPECT_EQ(KVLIBCListDBGet(nullptr, "a"), nullptr);
    EXPECT_EQ(KVLIBCListDBGet(db_, nullptr), nullptr);
    EXPECT_EQ(KVLIBCListDBSet(nullptr, "a", members.get()), -1);
    EXPECT_EQ(KVLIBCListDBSet(db_, nullptr, members.get()), -1);
    EXPECT_EQ(KVLIBCListDBSet(db_, "a", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}
