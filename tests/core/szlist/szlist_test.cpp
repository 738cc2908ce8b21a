/*
 * Exercises the string list through its C calls and also reads the block's own fields, since a
 * wrong byte count or offset can hide behind correct items. Strings are packed downwards from the
 * end of the block while the slots holding their offsets grow up from the header, and cbFree is
 * the gap between. Calls that may grow the list take the address of its pointer, because growth
 * can replace the block. Most tests change a list, compare its items and finish with ExpectSound.
 * Error tests set the recorded error to 0 first, so that a code left by an earlier call cannot
 * satisfy them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "kvlib_error.h"
#include "kvlib_szlist.h"
#include "list_helpers.h"

using szlist_test::ExpectSound;
using szlist_test::Items;
using szlist_test::List;
using V = std::vector<std::string>;

// The free-byte sums below are built from these two sizes: a new string of n bytes costs n + 1 for
// its text and terminator, plus one SLOT.
constexpr int HDR = KVLIBSZLIST_HEADER_SIZE;
constexpr int SLOT = KVLIBSZLIST_SLOT_SIZE;

TEST(SzListAlloc, SizeIsAtLeastTheMinimum)
{
    // A request under 512, even a negative one, is raised to 512; a larger one is taken as it
    // stands.
    struct {
        int ask, size;
    } cases[] = {{0, 512}, {100, 512}, {-5, 512}, {512, 512}, {1000, 1000}};
    for (auto c : cases) {
        List l(c.ask);
        ASSERT_NE(l.p, nullptr);
        EXPECT_EQ(l.p->cbAlloc, c.size) << c.ask;
        EXPECT_EQ(l.p->cbFree, c.size - HDR) << c.ask;
        EXPECT_EQ(l.p->nItem, 0);
        EXPECT_EQ(l.p->sortMode, 0);
        // With no strings yet, the string top is one past the last byte, so the first string will
        // end on that last byte.
        EXPECT_EQ(l.p->pStrTop, static_cast<uint32_t>(c.size));
        ExpectSound(l.p);
    }
}

TEST(SzListPush, GrowsByDoublingAndRepacks)
{
    List l;
    const std::string big(600, 'x');
    // The text needs 601 bytes with its terminator, more than a whole 512-byte block, and one
    // doubling is enough.
    EXPECT_EQ(KVLIBCSzListPush(&l.p, big.c_str()), 0);
    EXPECT_EQ(l.p->cbAlloc, 1024);
    EXPECT_EQ(l.p->cbFree, 1024 - HDR - (600 + 1 + SLOT));
    ExpectSound(l.p);

    // A string that exactly fills the free room does not grow the block; the
    // next byte does, and the strings are re-packed in item order from the top.
    List m;
    // Text, terminator and slot add up to exactly 512 - HDR, so cbFree reaches 0 without growth.
    const std::string fill(static_cast<size_t>(512 - HDR - 1 - SLOT), 'f');
    ASSERT_EQ(KVLIBCSzListPush(&m.p, fill.c_str()), 0);
    EXPECT_EQ(m.p->cbAlloc, 512);
    EXPECT_EQ(m.p->cbFree, 0);
    ASSERT_EQ(KVLIBCSzListUnshift(&m.p, "z"), 0);
    EXPECT_EQ(m.p->cbAlloc, 1024);
    EXPECT_EQ(Items(m.p), (V{"z", fill}));
    // The block grew before "z" was placed: the old item 0 ends at the last byte.
    EXPECT_EQ(m.p->item[1], static_cast<uint32_t>(1024 - 1 - fill.size()));
    // "z" was stored second and so lies directly below the old string, although it is item 0: item
    // order and storage order are independent.
    EXPECT_EQ(m.p->item[0], m.p->pStrTop);
    // The lone 2 is "z" with its terminator; the last term is the old string with its own.
    EXPECT_EQ(m.p->cbFree, 1024 - HDR - 2 * SLOT - 2 - static_cast<int>(fill.size() + 1));
    ExpectSound(m.p);
}

TEST(SzListPush, ManyItemsSurviveRepeatedGrowth)
{
    List l;
    // Push returns the index of the new item. The digits and terminators alone come to 8890 bytes,
    // so the first 512-byte block is outgrown several times.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(KVLIBCSzListPush(&l.p, std::to_string(i).c_str()), i);
    EXPECT_EQ(l.p->nItem, 2000);
    for (int i = 0; i < 2000; i += 97)
        EXPECT_STREQ(KVLIBCSzListGet(l.p, i), std::to_string(i).c_str());
    ExpectSound(l.p);
}

TEST(SzListInsert, BeyondTheEndLeavesHoles)
{
    List l;
    EXPECT_EQ(KVLIBCSzListInsert(&l.p, 3, "x"), 3);
    EXPECT_EQ(Items(l.p), (V{"", "", "", "x"}));
    // "x" takes 2 bytes and there are four slots: a hole costs a slot but no string bytes.
    EXPECT_EQ(l.p->cbFree, 512 - HDR - (2 + 4 * SLOT));
    // A hole's slot holds the offset of the terminator in the block's last byte, which is why Get
    // reads a hole as "".
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(l.p->item[i], l.p->pEmpty);
    // Holes are never found, not even as "".
    EXPECT_EQ(KVLIBCSzListFind(l.p, ""), -1);
    EXPECT_EQ(KVLIBCSzListCaseFind(l.p, ""), -1);
    EXPECT_EQ(KVLIBCSzListFind(l.p, "x"), 3);
    // Growth keeps them as holes of the new block.
    PKVLIBSZLIST n = KVLIBCSzListExpand(l.p);
    ASSERT_NE(n, nullptr);
    // The list now lives in the returned block, so the helper must hold that pointer for later
    // calls and for its destructor.
    l.p = n;
    // The marker is an offset from the block's start and moves from 511 to 1023, so the hole slots
    // have to be rewritten during growth.
    EXPECT_EQ(l.p->item[1], l.p->pEmpty);
    EXPECT_EQ(Items(l.p), (V{"", "", "", "x"}));
    ExpectSound(l.p);
    // Sorting drops them.
    KVLIBCSzListSort(l.p, KVLIBSZLIST_SORT_STR);
    // The three dropped holes also give their slots back to cbFree, which ExpectSound derives from
    // nItem.
    EXPECT_EQ(Items(l.p), V{"x"});
    ExpectSound(l.p);
}

TEST(SzListInsert, EmptyFirstStringIsAnItemNotAHole)
{
    // The first string ends on the block's last byte, which is also the hole
    // marker; an empty one must still count as a real item.
    List l;
    ASSERT_EQ(KVLIBCSzListPush(&l.p, ""), 0);
    ASSERT_EQ(KVLIBCSzListPush(&l.p, "a"), 1);
    EXPECT_NE(l.p->item[0], l.p->pEmpty);
    EXPECT_EQ(KVLIBCSzListFind(l.p, ""), 0);
    ExpectSound(l.p);
    KVLIBCSzListSort(l.p, KVLIBSZLIST_SORT_STR);
    // Sorting drops holes, so an empty string mistaken for one would disappear here.
    EXPECT_EQ(Items(l.p), (V{"", "a"}));
    PKVLIBSZLIST n = KVLIBCSzListExpand(l.p);
    ASSERT_NE(n, nullptr);
    l.p = n;
    // Expanding packs item 0 at the top of the new block first, so the empty string could meet the
    // marker there again.
    EXPECT_EQ(KVLIBCSzListFind(l.p, ""), 0);
    ExpectSound(l.p);
}

TEST(SzListInsert, FarBeyondTheEndFailsWithoutTouchingTheList)
{
    List l{"a"};
    KVLIBCErrSet(0, nullptr, 0);
    // The index is not negative, so this counts as a lack of memory and not as a bad parameter. It
    // has to fail before any slot is written, leaving the item and the block size as they were.
    EXPECT_EQ(KVLIBCSzListInsert(&l.p, INT_MAX / 2, "x"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(Items(l.p), V{"a"});
    EXPECT_EQ(l.p->cbAlloc, 512);
}

TEST(SzListInsert, SortedListsKeepTheirOrder)
{
    List l;
    // Sorting an empty list just sets its mode; from then on each insertion looks up its own
    // place.
    KVLIBCSzListSort(l.p, KVLIBSZLIST_SORT_STR);
    for (const char* s : {"b", "a", "c"})
        KVLIBCSzListPush(&l.p, s);
    EXPECT_EQ(Items(l.p), (V{"a", "b", "c"}));
    EXPECT_EQ(KVLIBCSzListPush(&l.p, "b"), 1);  // before the equal item
    EXPECT_EQ(KVLIBCSzListUnshift(&l.p, "d"), 4);  // the index is ignored
    // Byte order puts capitals first: "B" is 0x42 and "a" is 0x61.
    EXPECT_EQ(KVLIBCSzListInsert(&l.p, 0, "B"), 0);
    EXPECT_EQ(Items(l.p), (V{"B", "a", "b", "b", "c", "d"}));
    for (const char* s : {"B", "a", "c", "d"})
        EXPECT_STREQ(KVLIBCSzListGet(l.p, KVLIBCSzListFind(l.p, s)), s);
    EXPECT_EQ(KVLIBCSzListFind(l.p, "bb"), -1);

    List c;
    KVLIBCSzListSort(c.p, KVLIBSZLIST_SORT_CASE);
    for (const char* s : {"beta", "Alpha", "gamma", "ALPHA"})
        KVLIBCSzListPush(&c.p, s);
    // "ALPHA" equals "Alpha" when case is ignored, so it goes before it by the same rule as the
    // second "b" above.
    EXPECT_EQ(Items(c.p), (V{"ALPHA", "Alpha", "beta", "gamma"}));
    EXPECT_EQ(KVLIBCSzListCaseFind(c.p, "BETA"), 2);
    EXPECT_EQ(KVLIBCSzListCaseFind(c.p, "delta"), -1);
}

TEST(SzListInsert, CollationFailureRefusesTheItem)
{
    List c{{"a", "b"}, KVLIBSZLIST_SORT_CASE};
    KVLIBCErrSet(0, nullptr, 0);
    // The bytes 0xFF and 0xFE never occur in UTF-8, so no place can be worked out by collation and
    // nothing is stored.
    EXPECT_EQ(KVLIBCSzListPush(&c.p, "\xff\xfe"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    EXPECT_EQ(Items(c.p), (V{"a", "b"}));
    ExpectSound(c.p);
}

TEST(SzListFind, ModesAndMisses)
{
    List u{"x", "y", "x"};
    List s{{"x", "y"}, KVLIBSZLIST_SORT_STR};
    List c{{"x", "y"}, KVLIBSZLIST_SORT_CASE};
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCSzListFind(u.p, "x"), 0);  // linear, first match
    EXPECT_EQ(KVLIBCSzListFind(u.p, "X"), -1);
    EXPECT_EQ(KVLIBCSzListCaseFind(u.p, "Y"), 1);
    EXPECT_EQ(KVLIBCSzListFind(s.p, "z"), -1);
    EXPECT_EQ(KVLIBCErrGet(), 0);  // a miss is not an error

    // A byte-order search needs a list that is unsorted or in byte order, and a case search one
    // that is unsorted or in collation order. The first two rows pair a search with the other
    // order; the rest pass a null list or text.
    struct {
        PKVLIBSZLIST l;
        bool caseFind;
        const char* sz;
    } bad[] = {{c.p, false, "x"}, {s.p, true, "x"}, {nullptr, false, "x"}, {u.p, false, nullptr},
               {nullptr, true, "x"}, {u.p, true, nullptr}};
    for (auto b : bad) {
        // Cleared for each row, or the first row's error would vouch for all the others.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(b.caseFind ? KVLIBCSzListCaseFind(b.l, b.sz) : KVLIBCSzListFind(b.l, b.sz), -1);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
}

TEST(SzListSort, RelabelsASortedListWithoutReordering)
{
    List l{{"B", "a"}, KVLIBSZLIST_SORT_STR};
    EXPECT_EQ(Items(l.p), (V{"B", "a"}));
    KVLIBCSzListSort(l.p, KVLIBSZLIST_SORT_CASE);
    EXPECT_EQ(l.p->sortMode, KVLIBSZLIST_SORT_CASE);
    EXPECT_EQ(Items(l.p), (V{"B", "a"}));  // only the label changed
    // Removing the label first makes the next call really sort; collation then puts "a" before
    // "B".
    KVLIBCSzListSort(l.p, KVLIBSZLIST_UNSORTED);
    KVLIBCSzListSort(l.p, KVLIBSZLIST_SORT_CASE);
    EXPECT_EQ(Items(l.p), (V{"a", "B"}));
    KVLIBCSzListSort(nullptr, KVLIBSZLIST_SORT_STR);  // nothing happens
}

TEST(SzListSort, CollationFailureLeavesTheListUnsorted)
{
    // 0xC3 opens a two-byte UTF-8 sequence that never continues, so the collator cannot convert
    // it.
    List l{"b", "\xc3", "a"};
    KVLIBCErrSet(0, nullptr, 0);
    KVLIBCSzListSort(l.p, KVLIBSZLIST_SORT_CASE);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    EXPECT_EQ(l.p->sortMode, KVLIBSZLIST_UNSORTED);
    EXPECT_EQ(Items(l.p), (V{"b", "\xc3", "a"}));
    // Byte order needs no collator.
    KVLIBCSzListSort(l.p, KVLIBSZLIST_SORT_STR);
    // Bytes compare as unsigned: 0xC3 comes after "b", where a signed char would be negative and
    // come first.
    EXPECT_EQ(Items(l.p), (V{"a", "b", "\xc3"}));
}

TEST(SzListSet, InPlaceOrBelowTheStringTop)
{
    List l{"hello", "x"};
    const uint32_t top = l.p->pStrTop;
    const int freeBefore = l.p->cbFree;
    // "help" is shorter than "hello", so it fits over the old bytes.
    EXPECT_EQ(KVLIBCSzListSet(&l.p, 0, "help"), 0);
    EXPECT_EQ(l.p->pStrTop, top);  // reused the old bytes
    EXPECT_EQ(l.p->cbFree, freeBefore);
    EXPECT_EQ(KVLIBCSzListSet(&l.p, 1, "longer"), 1);
    // "longer" needs 7 bytes and "x" had 2, so it is written below the string top. The slot is
    // reused, so only the text is charged.
    EXPECT_EQ(l.p->cbFree, freeBefore - 7);  // old bytes are not reclaimed
    EXPECT_EQ(Items(l.p), (V{"help", "longer"}));
    ExpectSound(l.p);
    // Growing through Set keeps every item.
    const std::string big(700, 'b');
    EXPECT_EQ(KVLIBCSzListSet(&l.p, 0, big.c_str()), 0);
    EXPECT_EQ(l.p->cbAlloc, 1024);
    EXPECT_EQ(Items(l.p), (V{big, "longer"}));
    ExpectSound(l.p);
}

TEST(SzListSet, HoleGetsItsOwnCopy)
{
    List l;
    KVLIBCSzListInsert(&l.p, 1, "b");
    // The shared marker byte would have room for "", but a slot left pointing there would still be
    // a hole, so Set must store a string of its own.
    EXPECT_EQ(KVLIBCSzListSet(&l.p, 0, ""), 0);
    EXPECT_NE(l.p->item[0], l.p->pEmpty);
    EXPECT_EQ(KVLIBCSzListFind(l.p, ""), 0);
    EXPECT_EQ(KVLIBCSzListSet(&l.p, 0, "a"), 0);
    EXPECT_EQ(Items(l.p), (V{"a", "b"}));
    // Every hole reads through this byte, so filling one must not write over it.
    EXPECT_EQ(l.p->pEmpty, static_cast<uint32_t>(l.p->cbAlloc - 1));
    EXPECT_EQ(reinterpret_cast<char*>(l.p)[l.p->pEmpty], '\0');
}

TEST(SzListSet, SortedListIsSortedAgain)
{
    List s{{"a", "c", "e"}, KVLIBSZLIST_SORT_STR};
    // The result is the index after re-sorting: "z" replaces "a" at 0 and ends up at 2.
    EXPECT_EQ(KVLIBCSzListSet(&s.p, 0, "z"), 2);
    EXPECT_EQ(Items(s.p), (V{"c", "e", "z"}));
    List c{{"a", "c", "e"}, KVLIBSZLIST_SORT_CASE};
    EXPECT_EQ(KVLIBCSzListSet(&c.p, 2, "B"), 1);
    EXPECT_EQ(Items(c.p), (V{"a", "B", "c"}));
    KVLIBCErrSet(0, nullptr, 0);
    // The replacement cannot be collated, so the old item stays in place.
    EXPECT_EQ(KVLIBCSzListSet(&c.p, 0, "\xff"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_CONVERSION);
    EXPECT_EQ(Items(c.p), (V{"a", "B", "c"}));
}

TEST(SzListRemove, StringStaysReadableInTheBlock)
{
    List l{"a", "b", "c", "d"};
    const int freeBefore = l.p->cbFree;
    char* removed = KVLIBCSzListRemove(l.p, 1);
    ASSERT_NE(removed, nullptr);
    // Only the slot comes back; the two bytes of "b" stay used, and later pushes write below them.
    EXPECT_EQ(l.p->cbFree, freeBefore + SLOT);
    for (int i = 0; i < 10; ++i)
        KVLIBCSzListPush(&l.p, "more");
    ASSERT_EQ(l.p->cbAlloc, 512);  // no growth, so the pointer is still good
    EXPECT_STREQ(removed, "b");
    EXPECT_STREQ(KVLIBCSzListShift(l.p), "a");
    EXPECT_STREQ(KVLIBCSzListPop(l.p), "more");
    EXPECT_EQ(Items(l.p)[0], "c");
    ExpectSound(l.p);
}

TEST(SzListRemove, BadArguments)
{
    List empty;
    List one{"a"};
    struct {
        PKVLIBSZLIST l;
        // Valid indexes run from 0 to nItem - 1, so an empty list has none.
        int idx;
    } cases[] = {{nullptr, 0}, {empty.p, 0}, {one.p, -1}, {one.p, 1}};
    for (auto c : cases) {
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KVLIBCSzListRemove(c.l, c.idx), nullptr);
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCSzListPop(nullptr), nullptr);
    EXPECT_EQ(KVLIBCSzListShift(empty.p), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(Items(one.p), V{"a"});
}

TEST(SzListRemoveAll, KeepsSizeAndMode)
{
    List l{{"a", "b"}, KVLIBSZLIST_SORT_STR};
    // The block is doubled first, so that keeping its size can be told from falling back to 512.
    PKVLIBSZLIST n = KVLIBCSzListExpand(l.p);
    ASSERT_NE(n, nullptr);
    l.p = n;
    KVLIBCSzListRemoveAll(l.p);
    EXPECT_EQ(l.p->nItem, 0);
    EXPECT_EQ(l.p->cbAlloc, 1024);
    EXPECT_EQ(l.p->cbFree, 1024 - HDR);
    EXPECT_EQ(l.p->sortMode, KVLIBSZLIST_SORT_STR);
    ExpectSound(l.p);
    KVLIBCSzListRemoveAll(nullptr);
}

TEST(SzList, BadArgumentsChangeNothing)
{
    List l{"a"};
    PKVLIBSZLIST none = nullptr;
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCSzListInsert(nullptr, 0, "x"), -1);
    EXPECT_EQ(KVLIBCSzListInsert(&none, 0, "x"), -1);
    EXPECT_EQ(KVLIBCSzListInsert(&l.p, 0, nullptr), -1);
    EXPECT_EQ(KVLIBCSzListInsert(&l.p, -1, "x"), -1);
    EXPECT_EQ(KVLIBCSzListPush(&none, "x"), -1);
    // Set needs an existing item, so index 1 of a one-item list is refused, while Insert would
    // accept it as the end.
    EXPECT_EQ(KVLIBCSzListSet(&l.p, 1, "x"), -1);
    EXPECT_EQ(KVLIBCSzListSet(&l.p, -1, "x"), -1);
    EXPECT_EQ(KVLIBCSzListSet(&l.p, 0, nullptr), -1);
    EXPECT_EQ(KVLIBCSzListGet(l.p, 1), nullptr);
    EXPECT_EQ(KVLIBCSzListGet(nullptr, 0), nullptr);
    EXPECT_EQ(KVLIBCSzListExpand(nullptr), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(Items(l.p), V{"a"});
    ExpectSound(l.p);
}

TEST(SzListPush, ItemOfTheSameListSurvivesGrowth)
{
    // The pushed text lives in the block that the push replaces.
    List l;
    // Two copies need 602 bytes, so the second push must grow the block its argument points into.
    const std::string big(300, 'q');
    KVLIBCSzListPush(&l.p, big.c_str());
    ASSERT_EQ(KVLIBCSzListPush(&l.p, KVLIBCSzListGet(l.p, 0)), 1);
    EXPECT_EQ(l.p->cbAlloc, 1024);
    EXPECT_EQ(Items(l.p), (V{big, big}));
    // The 299-byte tail fits over the 300-byte original, so source and target overlap by all but
    // one byte.
    ASSERT_EQ(KVLIBCSzListSet(&l.p, 0, KVLIBCSzListGet(l.p, 0) + 1), 0);  // a tail of itself
    EXPECT_EQ(Items(l.p)[0], big.substr(1));
    ExpectSound(l.p);
}
