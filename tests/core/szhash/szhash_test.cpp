#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kvlib_error.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"

namespace {

using V = std::vector<std::string>;

struct Hash {
    PKVLIBSZHASH p;
    explicit Hash(int cb = 0) : p(KVLIBCSzHashAlloc(cb)) {}
    ~Hash() { KVLIBCSzHashFree(p); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    int set(const std::string& k, const std::string& v) { return KVLIBCSzHashSetValue(&p, k.c_str(), v.c_str()); }
    const char* get(const std::string& k) const { return KVLIBCSzHashGetValue(p, k.c_str()); }
};

V Keys(PKVLIBSZHASH h)
{
    PKVLIBSZLIST l = KVLIBCSzListAlloc(0);
    KVLIBCSzHashEnumKey(h, &l);
    V v;
    for (int i = 0; i < l->nItem; ++i)
        v.emplace_back(KVLIBCSzListGet(l, i));
    KVLIBCSzListFree(l);
    return v;
}

uint32_t AreaStart(PKVLIBSZHASH h) { return KVLIBSZHASH_HEADER_SIZE + KVLIBSZHASH_SLOT_SIZE * h->nBuckets; }

void ExpectSound(PKVLIBSZHASH h)
{
    EXPECT_EQ(h->cbStrFree, h->cbStr - static_cast<int>(h->pNextStr - AreaStart(h)));
    int live = 0;
    for (int i = 0; i < h->nBuckets; ++i)
        live += h->slots[i].key != 0;
    EXPECT_EQ(live, h->nItems);
}

// Reference of the fixed hash for tables of many keys: big-endian words summed.
uint32_t RefHash(const std::string& k)
{
    uint32_t s = 0;
    for (size_t i = 0; i < k.size(); i += 4) {
        uint32_t w = 0;
        for (size_t j = 0; j < 4; ++j)
            w = (w << 8) | (i + j < k.size() ? static_cast<unsigned char>(k[i + j]) : 0u);
        s += w;
    }
    return s;
}

}  // namespace

TEST(SzHashAlloc, FirstTable)
{
    for (int ask : {0, 100, 512}) {
        Hash h(ask);
        ASSERT_NE(h.p, nullptr);
        EXPECT_EQ(h.p->nBuckets, 31);
        EXPECT_EQ(h.p->cbStr, 512);
        EXPECT_EQ(h.p->cbStrFree, 512);
        EXPECT_EQ(h.p->nItems, 0);
        EXPECT_EQ(h.p->pNextStr, AreaStart(h.p));
    }
    Hash big(4000);
    EXPECT_EQ(big.p->cbStr, 4000);
    PKVLIBSZHASH h = KVLIBCSzHashAllocator(7, 64);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->nBuckets, 7);
    EXPECT_EQ(h->cbStr, 64);
    KVLIBCSzHashFree(h);
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCSzHashAllocator(0, 64), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

// Home slots in a 31-slot table, worked out by hand from the big-endian word
// sums (e.g. "abcde" = 0x61626364 + 0x65000000 = 0xC6626364, mod 31 = 9).
TEST(SzHashSlots, HomeSlotsAreTheSameOnEveryHost)
{
    struct {
        const char* key;
        int slot;
    } cases[] = {
        {"a", 2},       {"abc", 29},  {"abcde", 9},  {"", 0},  {"abcd", 5},  {"key", 30},
        {"\xff", 19},   // 0xFF000000: the sum is unsigned
        {"b", 18},      {"c", 3},     {"A", 17},     {"name=x", 20},
        {"\xc3\xa9t\xc3\xa9", 27},  // 0xC3A974C3 + 0xA9000000 wraps to 0x6CA974C3
    };
    for (auto c : cases) {
        Hash h;
        EXPECT_EQ(h.set(c.key, "v"), c.slot) << c.key;
    }
}

TEST(SzHashSlots, ProbingAndEnumerationOrder)
{
    // "a", "workgroup" and eight 0xFF bytes (sum 0x1FFFFFFFE wraps to
    // 0xFFFFFFFE) all have home slot 2; "c" has 3; "key" and "ak" have 30.
    struct {
        const char* key;
        int slot;
    } steps[] = {
        {"a", 2}, {"workgroup", 3}, {"c", 4}, {"abcd", 5}, {"key", 30},
        {"\xff\xff\xff\xff\xff\xff\xff\xff", 6}, {"", 0}, {"ak", 1},  // 30 taken, wraps past 0
    };
    Hash h;
    for (auto s : steps)
        EXPECT_EQ(h.set(s.key, std::string("v-") + s.key), s.slot) << s.key;
    EXPECT_EQ(Keys(h.p), (V{"", "ak", "a", "workgroup", "c", "abcd", "\xff\xff\xff\xff\xff\xff\xff\xff", "key"}));
    for (auto s : steps)
        EXPECT_STREQ(h.get(s.key), (std::string("v-") + s.key).c_str());
    EXPECT_EQ(h.get("bt"), nullptr);  // home 2, probes to the empty slot 7
    ExpectSound(h.p);
}

// Keys that share one probe run: others of their home slot with all sorts of
// lengths, word permutations (the same sum) that differ only in their middle
// or their front, and a key whose value has moved on; each finds its own
// pair, and keys of that home that were never set are absent.
TEST(SzHashSlots, KeysOfOneProbeRunAreToldApart)
{
    const uint32_t home = RefHash("k") % 31;
    auto withHome = [&](char lead, size_t len) {
        for (int i = 0;; ++i) {
            const std::string n = std::to_string(i);
            const std::string k = lead + std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, len - 1 - std::min(len - 1, n.size())) + n;
            if (RefHash(k) % 31 == home)
                return k;
        }
    };
    V keys = {"k"};
    for (size_t len : {2, 3, 4, 7, 8, 9, 16, 17, 24})
        keys.push_back(withHome('q', len));
    auto swapWords = [](std::string k, size_t a, size_t b) {
        std::swap_ranges(k.begin() + 4 * a, k.begin() + 4 * a + 4, k.begin() + 4 * b);
        return k;
    };
    const std::string k24 = withHome('q', 24);
    keys.push_back(swapWords(k24, 2, 3));  // the same first and last eight bytes
    keys.push_back(swapWords(withHome('q', 8), 0, 1));
    keys.push_back(swapWords(withHome('q', 17), 1, 3));
    for (const std::string& k : keys)
        ASSERT_EQ(RefHash(k) % 31, home) << k;

    Hash h;
    for (const std::string& k : keys)
        ASSERT_GE(h.set(k, "v-" + k), 0) << k;
    ASSERT_GE(h.set(k24, std::string(100, 'x')), 0);  // its value now lies far beyond its key
    ASSERT_EQ(h.p->nBuckets, 31);
    EXPECT_EQ(h.p->nItems, static_cast<int>(keys.size()));
    for (const std::string& k : keys)
        EXPECT_STREQ(h.get(k), k == k24 ? std::string(100, 'x').c_str() : ("v-" + k).c_str()) << k;
    for (size_t len : {1, 5, 8, 16, 23, 25})
        EXPECT_EQ(h.get(withHome('z', len)), nullptr) << len;
    EXPECT_EQ(h.get(k24.substr(0, 16)), nullptr);
    EXPECT_EQ(h.get(k24 + "q"), nullptr);
    ExpectSound(h.p);
}

TEST(SzHashSet, ReplacingValues)
{
    Hash h;
    ASSERT_EQ(h.set("key", "long value"), 30);
    const uint32_t next = h.p->pNextStr;
    const int free0 = h.p->cbStrFree;
    EXPECT_EQ(h.set("key", "short"), 30);
    EXPECT_EQ(h.p->pNextStr, next);  // written over the old bytes
    EXPECT_EQ(h.p->cbStrFree, free0);
    EXPECT_STREQ(h.get("key"), "short");
    EXPECT_EQ(h.set("key", "a much longer value"), 30);
    EXPECT_EQ(h.p->cbStrFree, free0 - 20);  // the old bytes stay used
    EXPECT_STREQ(h.get("key"), "a much longer value");
    EXPECT_EQ(h.set("empty", ""), h.set("empty", ""));
    EXPECT_STREQ(h.get("empty"), "");
    EXPECT_EQ(h.p->nItems, 2);
    ExpectSound(h.p);
}

TEST(SzHashRemove, TombstonesKeepProbesAndAreReused)
{
    Hash h;
    h.set("a", "1");          // 2
    h.set("workgroup", "2");  // 3
    h.set("c", "3");          // 4, home 3
    const char* old = KVLIBCSzHashRemoveKey(h.p, "workgroup");
    EXPECT_STREQ(old, "2");
    EXPECT_EQ(h.get("workgroup"), nullptr);
    EXPECT_STREQ(h.get("c"), "3");  // probes past the tombstone in its home
    EXPECT_EQ(h.p->nItems, 2);
    EXPECT_EQ(h.p->slots[3].key, 0u);
    EXPECT_NE(h.p->slots[3].value, 0u);
    EXPECT_EQ(KVLIBCSzHashRemoveKey(h.p, "workgroup"), nullptr);
    // A key with home 2 takes the first tombstone on its probe.
    EXPECT_EQ(h.set("bt", "4"), 3);
    // A tombstone in the home slot itself is not reused.
    KVLIBCSzHashRemoveKey(h.p, "a");
    EXPECT_EQ(h.set("cl", "5"), 5);  // home 2: 2 tombstone, 3 and 4 live
    EXPECT_STREQ(old, "2");         // still readable in the block
    ExpectSound(h.p);
}

TEST(SzHashRemoveAll, EmptiesInPlaceLeavingTombstones)
{
    Hash h;
    for (const char* k : {"a", "c", "key", "abc"})
        h.set(k, "value");
    const int size = h.p->cbStr;
    KVLIBCSzHashRemoveAll(h.p);
    for (const char* k : {"a", "c", "key", "abc"})
        EXPECT_EQ(h.get(k), nullptr) << k;
    EXPECT_EQ(h.p->nItems, 0);
    EXPECT_EQ(h.p->cbStrFree, size);
    EXPECT_EQ(Keys(h.p), V{});
    // "a" finds its home slot 2 a tombstone and goes to the next free slot;
    // its key is written at the start of the string area again.
    EXPECT_EQ(h.set("a", "new"), 3);
    EXPECT_EQ(h.p->slots[3].key, AreaStart(h.p));
    EXPECT_STREQ(h.get("a"), "new");
    ExpectSound(h.p);
    KVLIBCSzHashRemoveAll(nullptr);
}

TEST(SzHashGrowth, SlotsRebuiltBeforeTheTwentyFifthPair)
{
    Hash h;
    std::vector<std::string> keys;
    for (int i = 0; i < 25; ++i) {
        char k[16];
        snprintf(k, sizeof k, "k%02d", i);
        keys.emplace_back(k);
    }
    for (int i = 0; i < 24; ++i)
        h.set(keys[i], "v" + keys[i]);
    EXPECT_EQ(h.p->nBuckets, 31);
    EXPECT_EQ(h.p->nItems, 24);
    h.set(keys[24], "last");
    EXPECT_EQ(h.p->nBuckets, 119);
    EXPECT_EQ(h.p->nItems, 25);
    // k00..k24 have distinct home slots among 119: slot order is hash order.
    V expect(keys.begin(), keys.end());
    std::sort(expect.begin(), expect.end(), [](const std::string& a, const std::string& b) {
        return RefHash(a) % 119 < RefHash(b) % 119;
    });
    EXPECT_EQ(Keys(h.p), expect);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(h.get(keys[i]), "v" + keys[i]);
    ExpectSound(h.p);

    // The next rebuilds: 119 slots hold 90 pairs, 471 hold 354.
    for (int i = 25; i < 91; ++i)
        h.set("x" + std::to_string(i), "v");
    EXPECT_EQ(h.p->nBuckets, 471);
    EXPECT_EQ(h.p->nItems, 91);
}

TEST(SzHashGrowth, ValueGrowthRunsTheSlotTestToo)
{
    Hash h;
    for (int i = 0; i < 24; ++i)
        h.set("k" + std::to_string(i), "v");
    ASSERT_EQ(h.p->nBuckets, 31);
    h.set("k3", "longer");
    EXPECT_EQ(h.p->nBuckets, 119);
    EXPECT_STREQ(h.get("k3"), "longer");
    EXPECT_EQ(h.p->nItems, 24);
}

TEST(SzHashGrowth, StringAreaGrowsByTheAveragePair)
{
    // 10 pairs filling 472 of 512 bytes; a pair of 50 bytes does not fit the
    // 40 free: 512 + 50 + 21 free slots x 51 (512 / 10) = 1633.
    Hash h;
    for (int i = 0; i < 10; ++i)
        h.set("k" + std::to_string(i), std::string(i < 8 ? 43 : 44, 'v'));
    ASSERT_EQ(h.p->cbStrFree, 40);
    h.set("kA", std::string(46, 'w'));
    EXPECT_EQ(h.p->nBuckets, 31);
    EXPECT_EQ(h.p->cbStr, 1633);
    EXPECT_EQ(h.p->cbStrFree, 1633 - 472 - 50);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(strlen(h.get("k" + std::to_string(i))), i < 8 ? 43u : 44u);
    ExpectSound(h.p);

    // A need equal to the free bytes also grows the area (into an empty hash:
    // the average is the need itself).
    Hash e;
    const int size = e.p->cbStr;
    e.set("k", std::string(static_cast<size_t>(size - 3), 'x'));  // exactly cbStr bytes
    EXPECT_EQ(e.p->cbStr, size + size + 31 * size);
    EXPECT_EQ(e.p->cbStrFree, e.p->cbStr - size);
}

TEST(SzHash, NullArgumentsRecordNothing)
{
    Hash h;
    PKVLIBSZHASH none = nullptr;
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCSzHashSetValue(nullptr, "k", "v"), -1);
    EXPECT_EQ(KVLIBCSzHashSetValue(&none, "k", "v"), -1);
    EXPECT_EQ(KVLIBCSzHashSetValue(&h.p, nullptr, "v"), -1);
    EXPECT_EQ(KVLIBCSzHashSetValue(&h.p, "k", nullptr), -1);
    EXPECT_EQ(KVLIBCSzHashGetValue(nullptr, "k"), nullptr);
    EXPECT_EQ(KVLIBCSzHashGetValue(h.p, nullptr), nullptr);
    EXPECT_EQ(KVLIBCSzHashRemoveKey(nullptr, "k"), nullptr);
    EXPECT_EQ(KVLIBCSzHashRemoveKey(h.p, nullptr), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), 0);
    EXPECT_EQ(h.p->nItems, 0);
}

TEST(SzHashEnumKey, CountsAndPushes)
{
    Hash h;
    EXPECT_EQ(KVLIBCSzHashEnumKey(h.p, nullptr), 0);
    h.set("c", "1");
    h.set("a", "2");
    EXPECT_EQ(KVLIBCSzHashEnumKey(h.p, nullptr), 2);
    PKVLIBSZLIST l = KVLIBCSzListAlloc(0);
    KVLIBCSzListPush(&l, "before");
    EXPECT_EQ(KVLIBCSzHashEnumKey(h.p, &l), 2);
    EXPECT_EQ(l->nItem, 3);
    EXPECT_STREQ(KVLIBCSzListGet(l, 1), "a");  // slot 2 before slot 3
    EXPECT_STREQ(KVLIBCSzListGet(l, 2), "c");
    KVLIBCSzListFree(l);
    PKVLIBSZLIST none = nullptr;
    EXPECT_EQ(KVLIBCSzHashEnumKey(h.p, &none), -1);
    EXPECT_EQ(KVLIBCSzHashEnumKey(nullptr, nullptr), -1);
}

TEST(SzHash, ManyPairsAcrossRebuilds)
{
    Hash h;
    for (int i = 0; i < 5000; ++i)
        ASSERT_GE(h.set("key-" + std::to_string(i), std::to_string(i * 7)), 0);
    for (int i = 0; i < 5000; i += 2)
        KVLIBCSzHashRemoveKey(h.p, ("key-" + std::to_string(i)).c_str());
    for (int i = 0; i < 5000; ++i) {
        const char* v = h.get("key-" + std::to_string(i));
        if (i % 2)
            ASSERT_STREQ(v, std::to_string(i * 7).c_str()) << i;
        else
            ASSERT_EQ(v, nullptr) << i;
    }
    EXPECT_EQ(h.p->nItems, 2500);
    EXPECT_EQ(KVLIBCSzHashEnumKey(h.p, nullptr), 2500);
    ExpectSound(h.p);
}

TEST(SzHashSet, ValueOfTheSameHashSurvivesARebuild)
{
    Hash h;
    for (int i = 0; i < 24; ++i)
        h.set("k" + std::to_string(i), "value " + std::to_string(i));
    // A 25th pair, key and value both read from the block it rebuilds.
    ASSERT_GE(KVLIBCSzHashSetValue(&h.p, h.get("k7"), h.get("k3")), 0);
    EXPECT_EQ(h.p->nBuckets, 119);
    EXPECT_STREQ(h.get("value 7"), "value 3");
    // A value replaced in place by a tail of itself.
    ASSERT_GE(KVLIBCSzHashSetValue(&h.p, "k5", h.get("k5") + 2), 0);
    EXPECT_STREQ(h.get("k5"), "lue 5");
}
