/*
 * Tests the share record: which names and strings KIVOShareAlloc accepts, how the block is laid
 * out, and how a record is packed for storage and unpacked again. It also covers the words for a
 * share's status and the classes of reserved names. A packed value is a header of big-endian words
 * followed by the strings, and Word and Bytes read it directly, so the layout is checked apart
 * from the unpacking code. Cases that depend on kivoinfo.conf rewrite that file, ask in child
 * processes and put the text back at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "share_fixture.h"

namespace kivo::test {
namespace {

using Pack = kivo::CPtr<KIVOSHAREPACK>;

// Reads a big-endian word at a byte offset: 00 00 00 3A gives 58. Each byte is widened before the
// shift, since a first byte of 0x80 or more would not fit a signed int.
uint32_t Word(const KIVOSHAREPACK* p, size_t off)
{
    const unsigned char* b = p->bytes + off;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// The word at 44 holds the whole packed size, header included, so the length comes from the value
// itself.
std::string Bytes(const KIVOSHAREPACK* p)
{
    return std::string(reinterpret_cast<const char*>(p->bytes), Word(p, 44));
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

// The limit of 32 counts characters, not bytes: 32 times é passes although it takes 64 bytes in
// UTF-8, and 33 fails just as 33 times x does.
TEST(ShareName, Rule)
{
    const struct {
        std::string name;
        int valid;
    } cases[] = {
        {"public", 1}, {"My Share", 1}, {"data.2024", 1}, {"données", 1}, {"a_b-c", 1},
        {Repeat("é", 32), 1}, {Repeat("é", 33), 0}, {std::string(32, 'x'), 1}, {std::string(33, 'x'), 0},
        {"-x", 0}, {" x", 0}, {"x ", 0}, {"a/b", 0}, {"a@b", 0}, {"a:b", 0}, {"a\\b", 0}, {"a#b", 0},
        {"a\nb", 0}, {"a\tb", 0}, {"", 0}, {"a,b", 0}, {"a\"b", 0},
        // A section [..] and a key file named after the key folder's parent.
        {".", 0}, {"..", 0}, {"...", 1}, {".hidden", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlKVLIBIsShareName(c.name.c_str()), c.valid) << c.name;
    EXPECT_EQ(BlKVLIBIsShareName(nullptr), 0);
}

TEST(ShareRecord, EmptyStringsShareTheNameEnd)
{
    // The comment and the three lists stay null here; the new record must turn them into empty
    // strings.
    KIVOSHARE f = {};
    f.szName = const_cast<char*>("public");
    f.szPath = const_cast<char*>("/volume1/public");
    f.fType = 4;
    ShareRec p(KIVOShareAlloc(&f));
    ASSERT_TRUE(p);
    const char* last = reinterpret_cast<const char*>(p.get()) + p->cbAlloc - 1;
    EXPECT_EQ(p->cbAlloc, p->cbData);
    // Only the name (6 + 1 bytes) and the path (15 + 1) take room. The name comes last, so its NUL
    // is the last byte of the block and serves all the empty strings.
    EXPECT_EQ(p->cbAlloc, int(sizeof(KIVOSHARE) + 7 + 16));
    EXPECT_EQ(p->szName + 6, last);
    EXPECT_STREQ(p->szName, "public");
    EXPECT_STREQ(p->szPath, "/volume1/public");
    for (const char* s : {p->szComment, p->szDenyList, p->szRWList, p->szROList}) {
        EXPECT_EQ(s, last);
        EXPECT_STREQ(s, "");
    }
}

TEST(ShareRecord, AllocChecksInOrder)
{
    // A control character is refused in every string tried here. The newline in the deny list, for
    // one, would begin a further key line if it were written to smb.conf.
    const struct {
        Fields f;
        int code;
    } cases[] = {
        {{"bad/name", "", "relative"}, ERR_SHARE_NAME},  // the name first, then the path
        {{"good", "", "relative"}, ERR_NOT_SHARE_PATH},
        {{"good", "two\nlines", "/volume1/good"}, ERR_BAD_PARAMETERS},
        {{"good", "", "/volume1/good\r"}, ERR_BAD_PARAMETERS},
        {{"good", "", "/volume1/good", "bob\n\tinvalid users=x"}, ERR_BAD_PARAMETERS},
        {{"good", "", "/volume1/good", "", "amy\x7f"}, ERR_BAD_PARAMETERS},
        {{"good", "", "/volume1/good", "", "", "x\x01"}, ERR_BAD_PARAMETERS},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a code left by the case before cannot pass for this one.
        KVLIBCErrSet(0, nullptr, 0);
        KIVOSHARE r = c.f.Record();
        EXPECT_EQ(KIVOShareAlloc(&r), nullptr) << c.f.name << "|" << c.f.path;
        EXPECT_EQ(KVLIBCErrGet(), c.code) << c.f.name << "|" << c.f.path;
    }
    Fields neg{"good", "", "/volume1/good"};
    neg.ftpFlags = -1;
    KIVOSHARE r = neg.Record();
    EXPECT_EQ(KIVOShareAlloc(&r), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    r.ftpFlags = 0;
    r.szPath = nullptr;
    EXPECT_EQ(KIVOShareAlloc(&r), nullptr);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOShareAlloc(nullptr), nullptr);
}

// In these cases 0x2 decides first: encrypt with 0x1 beside it, decrypt without, and 0x8 no longer
// matters (0xA is decrypt). Without 0x2, either 0x1 or 0x8 gives other, and 0x100 leaves the share
// normal.
TEST(ShareRecord, StatusWords)
{
    const struct {
        unsigned int flags;
        const char* text;
    } cases[] = {{0, "normal"}, {0x2, "decrypt"}, {0x3, "encrypt"}, {0x8, "other"}, {0x100, "normal"},
                 {0x1, "other"}, {0xA, "decrypt"}};
    for (const auto& c : cases) {
        char buf[16] = "x";
        EXPECT_EQ(ShareStatusTextGet(c.flags, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.text) << std::hex << c.flags;
        EXPECT_EQ(ShareStatusIsNormal(c.flags), std::strcmp(c.text, "normal") == 0 ? 1 : 0);
    }
    // Four bytes hold three letters and the NUL, so the word is cut short but still terminated.
    char small[4];
    ShareStatusTextGet(0, small, sizeof small);
    EXPECT_STREQ(small, "nor");
}

// The support answers are kept for the life of a process: each case runs in
// a child of its own.
TEST(ShareRecord, ReservedClassesAndNameFlags)
{
    // Kept so that the file can be put back at the end. The checks are EXPECTs, which carry on
    // after a failure, so the last write is still reached.
    const std::string defaults = ReadFile("/etc.defaults/kivoinfo.conf");
    const struct {
        const char* name;
        // Letter case counts here: global is reserved and Global is not. An @ at one end reserves
        // a name, while one at both ends does not.
        int cls;
    } plain[] = {{"usbshare1", 0x0A}, {"usbbackup", 0x0A}, {"satabackup", 0x12}, {"satashare1-2", 0x12},
                 {"@eaDir", 0x02},    {"@tmp@", 0},       {"a@", 0x02},         {"global", 0x02},
                 {"Global", 0},       {"homes", 0x02},    {"lost+found", 0x02}, {"..", 0x02},
                 {"web", 0},          {"photo", 0},       {"data", 0}};
    for (const auto& c : plain)
        EXPECT_EQ(InChild([&] { return ShareNameReservedTypeGet(c.name); }), c.cls) << c.name;
    EXPECT_EQ(ShareNameReservedTypeGet(nullptr), -1);
    // Unlike the class, the flags ignore letter case. Photo gives 0x20 now and 0x30 once photo is
    // supported; web, spelled exactly, gives 0x10 alone.
    EXPECT_EQ(InChild([] { return int(KIVOShareNameFlagsGet("Photo")); }), 0x20);
    EXPECT_EQ(InChild([] { return int(KIVOShareNameFlagsGet("photos")); }), 0);
    // homes is always a supported service.
    EXPECT_EQ(InChild([] { return int(KIVOShareNameFlagsGet("HOMES")); }), 0x30);

    WriteFile("/etc.defaults/kivoinfo.conf",
              defaults + "supportweb=\"yes\"\nsupportphoto=\"YES\"\nsupportitunes=\"yes\"\nnetbkp=\"yesyesyes\"\n");
    const struct {
        const char* name;
        // The value must be yes as a whole, in either letter case: YES counts, yesyesyes does not.
        int cls;
    } supported[] = {{"web", 1}, {"photo", 1}, {"music", 1}, {"video", 0}, {"NetBackup", 0}, {"Web", 0}};
    for (const auto& c : supported)
        EXPECT_EQ(InChild([&] { return ShareNameReservedTypeGet(c.name); }), c.cls) << c.name;
    EXPECT_EQ(InChild([] { return int(KIVOShareNameFlagsGet("Photo")); }), 0x30);
    EXPECT_EQ(InChild([] { return int(KIVOShareNameFlagsGet("web")); }), 0x10);

    // A device without internal disks reserves every other name.
    WriteFile("/etc.defaults/kivoinfo.conf", "maxdisks=\"0\"\n");
    EXPECT_EQ(InChild([] { return ShareNameReservedTypeGet("data"); }), 0x08);
    EXPECT_EQ(InChild([] { return ShareNameReservedTypeGet("usbshare2"); }), 0x0A);
    EXPECT_EQ(InChild([] { return ShareMapIsNeeded("data", nullptr); }), 1);
    WriteFile("/etc.defaults/kivoinfo.conf", defaults);
    // Both answers are folded into one number that is 0 only when each of them is 0. Starting cls
    // at -5 shows that the call really sets it.
    EXPECT_EQ(InChild([] {
                  int cls = -5;
                  return ShareMapIsNeeded("data", &cls) * 10 + cls;
              }),
              0);
    EXPECT_EQ(InChild([] { return ShareMapIsNeeded("satashare1", nullptr); }), 1);
}

TEST(SharePack, LayoutAndRoundTrip)
{
    // Only the name: 56 bytes of header, the name and its NUL.
    KIVOSHARE bare = {};
    char name[] = "n";
    char empty[] = "";
    bare.szName = name;
    bare.szComment = bare.szPath = bare.szDenyList = bare.szRWList = bare.szROList = empty;
    Pack p(KIVOShareDBPack(&bare));
    ASSERT_TRUE(p);
    EXPECT_EQ(Word(p.get(), 44), 56u + 2);
    // The word at 48 is four less than the total, as it leaves out the first word. The string
    // offsets also count from byte 4, so 52 means byte 56, right after the header.
    EXPECT_EQ(Word(p.get(), 48), 52u + 2);
    // The six string offsets: the name begins at 52 and the five empty strings share its NUL at
    // 53.
    for (size_t off = 4; off <= 24; off += 4)
        EXPECT_EQ(Word(p.get(), off), off == 4 ? 52u : 53u) << off;

    // A full record, word for word as the device stores it.
    Fields f{"Data", "c", "/v/d", "bob", "amy", "@g"};
    f.fType = 2;
    f.browseable = 0;
    f.ftpFlags = 5;
    f.status = 0x123;
    f.lenEncKey = 16;
    KIVOSHARE r = f.Record();
    ShareRec rec(KIVOShareAlloc(&r));
    ASSERT_TRUE(rec);
    p.reset(KIVOShareDBPack(rec.get()));
    ASSERT_TRUE(p);
    std::string want;
    // The offsets come in the order name, comment, path, deny, write and read list, but the
    // strings lie the other way round. The name's 0x46 is 70, so it begins at byte 74, and the
    // total 0x4f is 56 + 23 = 79.
    for (uint32_t w : {0u, 0x46u, 0x44u, 0x3fu, 0x3bu, 0x37u, 0x34u, 2u, 0u, 5u, 0x123u, 0x4fu, 0x4bu, 16u})
        want += {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
    // The count is needed because the text contains NULs; without it the string would end after
    // @g.
    want += std::string("@g\0amy\0bob\0/v/d\0c\0Data\0", 23);
    EXPECT_EQ(Bytes(p.get()), want);

    PKIVOSHARE back = nullptr;
    ASSERT_EQ(KIVOShareDBUnPack(p.get(), int(Word(p.get(), 44)), &back), 0);
    ShareRec owner(back);
    for (auto [got, exp] : {std::pair{back->szName, "Data"}, {back->szComment, "c"}, {back->szPath, "/v/d"},
                            {back->szDenyList, "bob"}, {back->szRWList, "amy"}, {back->szROList, "@g"}})
        EXPECT_STREQ(got, exp);
    EXPECT_EQ(back->fType, 2);
    EXPECT_EQ(back->browseable, 0);
    EXPECT_EQ(back->ftpFlags, 5);
    EXPECT_EQ(back->statusFlags, 0x123u);
    EXPECT_EQ(back->lenEncKey, 16);
    EXPECT_EQ(back->cbData, rec->cbData);
}

// A record reused for a larger one keeps its grown block; packing it again
// must give the bytes of the record, not of the block.
TEST(SharePack, ReusedGrownRecordPacksItsDataOnly)
{
    Fields big{"big", std::string(300, 'c'), "/volume1/big"};
    Fields small{"s", "", "/volume1/s"};
    KIVOSHARE rb = big.Record(), rs = small.Record();
    ShareRec b(KIVOShareAlloc(&rb)), s(KIVOShareAlloc(&rs));
    Pack pb(KIVOShareDBPack(b.get())), ps(KIVOShareDBPack(s.get()));
    PKIVOSHARE reused = nullptr;
    ASSERT_EQ(KIVOShareDBUnPack(pb.get(), int(Word(pb.get(), 44)), &reused), 0);
    const int grown = reused->cbAlloc;
    // Passing the record back in reuses its block: cbAlloc stays as grown while cbData shrinks to
    // the new data.
    ASSERT_EQ(KIVOShareDBUnPack(ps.get(), int(Word(ps.get(), 44)), &reused), 0);
    // Ownership is taken only now, because the call above is given the address of the pointer and
    // may change it.
    ShareRec owner(reused);
    EXPECT_EQ(reused->cbAlloc, grown);
    EXPECT_LT(reused->cbData, reused->cbAlloc);
    Pack again(KIVOShareDBPack(reused));
    EXPECT_EQ(Bytes(again.get()), Bytes(ps.get()));
}

TEST(SharePack, DamagedValuesAreRefused)
{
    Fields f{"name", "comment", "/volume1/name", "d", "w", "r"};
    KIVOSHARE r = f.Record();
    ShareRec rec(KIVOShareAlloc(&r));
    Pack p(KIVOShareDBPack(rec.get()));
    const std::string good = Bytes(p.get());
    // Returns a copy of the good value with the word at off replaced, so each case damages one
    // thing only.
    auto with = [&](size_t off, uint32_t v) {
        std::string s = good;
        s[off] = char(v >> 24);
        s[off + 1] = char(v >> 16);
        s[off + 2] = char(v >> 8);
        s[off + 3] = char(v);
        return s;
    };
    std::string noNul = good;
    noNul.back() = 'x';
    // The good value has 89 bytes, so this offset is 84 and points at byte 88, the final NUL: in
    // bounds, but an empty name.
    std::string emptyName = with(4, uint32_t(good.size() - 5));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short", good.substr(0, 56)},
        {"header only", std::string(56, '\0')},
        {"size word", with(44, uint32_t(good.size() + 1))},
        {"cbData word", with(48, uint32_t(good.size()))},
        {"offset past the end", with(8, uint32_t(good.size() - 4))},
        {"offset in the header", with(12, 40)},
        {"huge offset", with(16, 0xFFFFFFF0u)},
        {"no final NUL", noNul},
        {"empty name", emptyName},
        {"truncated", good.substr(0, good.size() - 3)},
    };
    for (const auto& c : cases) {
        PKIVOSHARE out = nullptr;
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOShareDBUnPack(reinterpret_cast<const KIVOSHAREPACK*>(c.bytes.data()), int(c.bytes.size()), &out),
                  -1)
            << c.what;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_FORMAT) << c.what;
        KIVOShareFree(out);
    }
}

}  // namespace
}  // namespace kivo::test
