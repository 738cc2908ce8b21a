/*
 * Checks the union of two string lists, both merged into the destination and built as a new list.
 * A table of cases gives the two inputs and the expected items and sort mode for each way, and two
 * tests walk it, one per way. The remaining tests cover a destination that outgrows its block, a
 * list joined with itself, and calls that must fail. The order of the result depends on which
 * inputs are sorted, so the two ways can differ for the same inputs.
 */
#include <gtest/gtest.h>

#include <string>

#include "kvlib_error.h"
#include "kvlib_szlist.h"
#include "list_helpers.h"

using szlist_test::ExpectSound;
using szlist_test::Items;
using szlist_test::List;
using V = std::vector<std::string>;

namespace {

constexpr int U = KVLIBSZLIST_UNSORTED;
constexpr int S = KVLIBSZLIST_SORT_STR;
constexpr int C = KVLIBSZLIST_SORT_CASE;

// The mode is only a label, so the items must already be written in the order it claims.
struct Side {
    V items;
    int mode;
};

// Builds a list with the items in the given order, then labels it; an item
// "<hole>" leaves a hole.
PKVLIBSZLIST Make(const Side& s)
{
    // The list stays unsorted while it is filled, so each index is honoured. A skipped index
    // becomes a hole when a later item is inserted beyond it; a "<hole>" in last place would leave
    // nothing.
    PKVLIBSZLIST l = KVLIBCSzListAlloc(0);
    for (size_t i = 0; i < s.items.size(); ++i)
        if (s.items[i] != "<hole>")
            KVLIBCSzListInsert(&l, static_cast<int>(i), s.items[i].c_str());
    // Set directly, because a real sort would drop the holes. The caller frees the list.
    l->sortMode = s.mode;
    return l;
}

struct Case {
    const char* name;
    Side dst, src;
    V into;       // result of flags 0, in dst
    int intoMode;
    V fresh;      // result of flags 0x1000, a new list
    int freshMode;
};

// With both lists unsorted, the destination's items come first and the missing ones follow: {b, c}
// with {a, b} gives b, c, a. With a sorted source and an unsorted destination, merging in place
// leaves x before a, b, c, while the new list puts it after them. A repeated "y" in the source is
// stored once in place but twice in the new list. When both are sorted, the order and the mode are
// kept, and of two texts equal but for case the destination's "Alpha" stays.
const Case kCases[] = {
    {"unsorted into unsorted", {{"b", "c"}, U}, {{"a", "b"}, U}, {"b", "c", "a"}, U, {"b", "c", "a"}, U},
    {"duplicates in src", {{"x"}, U}, {{"y", "y", "x"}, U}, {"x", "y"}, U, {"x", "y", "y"}, U},
    {"sorted src into unsorted", {{"c", "a", "x"}, U}, {{"a", "b", "c"}, S}, {"x", "a", "b", "c"}, U,
     {"a", "b", "c", "x"}, U},
    {"unsorted src into sorted", {{"a", "c"}, S}, {{"d", "a", "b", "d"}, U}, {"a", "b", "c", "d"}, S,
     {"a", "c", "d", "b"}, U},
    {"both sorted", {{"a", "c", "e"}, S}, {{"b", "c", "f"}, S}, {"a", "b", "c", "e", "f"}, S,
     {"a", "b", "c", "e", "f"}, S},
    {"both collation-sorted", {{"Alpha", "beta"}, C}, {{"ALPHA", "Gamma"}, C}, {"Alpha", "beta", "Gamma"}, C,
     {"Alpha", "beta", "Gamma"}, C},
    {"holes are never pushed", {{"<hole>", "b"}, U}, {{"<hole>", "a"}, U}, {"b", "a"}, U, {"b", "a"}, U},
    {"empty src", {{"a"}, S}, {{}, S}, {"a"}, S, {"a"}, S},
    {"empty dst", {{}, U}, {{"q", "p"}, U}, {"q", "p"}, U, {"q", "p"}, U},
};

}  // namespace

TEST(SzListOr, IntoTheDestination)
{
    for (const Case& c : kCases) {
        PKVLIBSZLIST dst = Make(c.dst);
        PKVLIBSZLIST src = Make(c.src);
        PKVLIBSZLIST r = KVLIBCSzListOr(&dst, src, 0);
        ASSERT_NE(r, nullptr) << c.name;
        // Compared after the call, when dst already holds whatever block the union ended with.
        EXPECT_EQ(r, dst) << c.name;
        EXPECT_EQ(Items(dst), c.into) << c.name;
        EXPECT_EQ(dst->sortMode, c.intoMode) << c.name;
        ExpectSound(dst);
        KVLIBCSzListFree(dst);
        KVLIBCSzListFree(src);
    }
}

TEST(SzListOr, IntoANewListLeavingBothAlone)
{
    for (const Case& c : kCases) {
        PKVLIBSZLIST dst = Make(c.dst);
        PKVLIBSZLIST src = Make(c.src);
        // Copies of the texts, taken before the call, so a change to either input shows up
        // afterwards.
        const V dstBefore = Items(dst), srcBefore = Items(src);
        PKVLIBSZLIST keep = dst;
        PKVLIBSZLIST r = KVLIBCSzListOr(&dst, src, KVLIBSZLIST_OR_NEW);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_NE(r, dst) << c.name;
        EXPECT_EQ(dst, keep);
        EXPECT_EQ(Items(r), c.fresh) << c.name;
        EXPECT_EQ(r->sortMode, c.freshMode) << c.name;
        EXPECT_EQ(Items(dst), dstBefore) << c.name;
        EXPECT_EQ(Items(src), srcBefore) << c.name;
        EXPECT_EQ(dst->sortMode, c.dst.mode);
        ExpectSound(r);
        // The result is a block of its own, so there are three lists to free.
        KVLIBCSzListFree(r);
        KVLIBCSzListFree(dst);
        KVLIBCSzListFree(src);
    }
}

TEST(SzListOr, DestinationThatGrowsIsStoredBack)
{
    List dst{"first"};
    List src;
    for (int i = 0; i < 100; ++i)
        KVLIBCSzListPush(&src.p, ("an item long enough to need room " + std::to_string(i)).c_str());
    PKVLIBSZLIST r = KVLIBCSzListOr(&dst.p, src.p, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, dst.p);
    EXPECT_GT(dst.p->cbAlloc, 512);
    EXPECT_EQ(dst.p->nItem, 101);
    // "first" keeps index 0 and the 100 new items follow it, so the last one, number 99, is at
    // 100.
    EXPECT_STREQ(KVLIBCSzListGet(dst.p, 100), "an item long enough to need room 99");
    ExpectSound(dst.p);

    // The same with a sorted destination and the merge walk.
    List sd{{"zz"}, S};
    List ss;
    // Counting from 1000 keeps the numbers at four digits, so byte order matches numeric order;
    // "item 10" would otherwise sort before "item 2".
    for (int i = 0; i < 100; ++i)
        KVLIBCSzListPush(&ss.p, ("item " + std::to_string(1000 + i)).c_str());
    KVLIBCSzListSort(ss.p, S);
    ASSERT_NE(KVLIBCSzListOr(&sd.p, ss.p, 0), nullptr);
    EXPECT_EQ(sd.p->nItem, 101);
    EXPECT_STREQ(KVLIBCSzListGet(sd.p, 0), "item 1000");
    // All the new items sort before "zz", which moves from index 0 to 100.
    EXPECT_STREQ(KVLIBCSzListGet(sd.p, 100), "zz");
}

TEST(SzListOr, WithItselfIsItself)
{
    List l{"a", "b"};
    PKVLIBSZLIST same = l.p;
    // Source and destination are the same block here, so the call must not change the list it is
    // reading.
    EXPECT_EQ(KVLIBCSzListOr(&l.p, same, 0), l.p);
    EXPECT_EQ(Items(l.p), (V{"a", "b"}));
}

TEST(SzListOr, Failures)
{
    List s{{"a"}, S};
    List c{{"a"}, C};
    PKVLIBSZLIST none = nullptr;
    // Byte order and collation order cannot be merged, whichever way the result is built. The last
    // row passes a list with itself, so the unknown flag value must be refused before that case
    // can succeed.
    struct {
        PKVLIBSZLIST* dst;
        PKVLIBSZLIST src;
        int flags;
    } bad[] = {{&s.p, c.p, 0}, {&s.p, c.p, KVLIBSZLIST_OR_NEW}, {nullptr, s.p, 0}, {&none, s.p, 0},
               {&s.p, nullptr, 0}, {&s.p, s.p, 7}};
    for (auto b : bad) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KVLIBCSzListOr(b.dst, b.src, b.flags), nullptr);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    EXPECT_EQ(Items(s.p), V{"a"});

    // A text the collator refuses fails the union; the destination stays a
    // valid list in *ppDst.
    List cd{{"a", "b"}, C};
    // Left unsorted, so building it needs no collation; the text first meets the collator when a
    // place in cd is sought.
    List bad1{"\xff"};
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCSzListOr(&cd.p, bad1.p, 0), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    ASSERT_NE(cd.p, nullptr);
    EXPECT_EQ(Items(cd.p), (V{"a", "b"}));
    EXPECT_EQ(cd.p->sortMode, C);
    ExpectSound(cd.p);
    // The same text also fails the union when the result would be a new list.
    EXPECT_EQ(KVLIBCSzListOr(&cd.p, bad1.p, KVLIBSZLIST_OR_NEW), nullptr);
}
