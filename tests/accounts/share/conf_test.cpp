/*
 * Exercises both directions between smb.conf and the share cache: sections are parsed into records
 * when the cache is built, and a dump writes the records back as sections. Most cases write
 * smb.conf, read records through Get or Enum, or store Fields and compare the dumped text with a
 * literal or with the layout ConfOf computes separately. Both files live on disk and are shared by
 * all steps of a case, and the time of smb.conf decides whether the cache is current. So a case
 * that wants a fresh parse first shifts that time or removes the cache. The later cases count
 * opens and syncs, kill writers partway and run readers during rebuilds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "account_state.h"
#include "crash_points.h"
#include "kvlib_error.h"
#include "kvlib_szhash.h"
#include "kvlib_szlist.h"
#include "share_fixture.h"
#include "syscall_trace.h"

namespace kivo::test {
namespace {

// Adds the two helpers the layout cases lean on: Store goes from records to a dumped smb.conf, and
// Section cuts one share's lines out of the result.
class ShareConf : public ShareTest {
protected:
    // Opens the cache (built from smb.conf) and stores the records given.
    static void Store(const std::vector<Fields>& shares)
    {
        // Opening comes first because it reads the present smb.conf: its reserved sections and
        // shares are in the cache before the new records join them, and the dump then writes all
        // of them together.
        PKIVOSHAREDB db = KIVOShareDBOpen();
        ASSERT_NE(db, nullptr) << std::hex << KVLIBCErrGet();
        for (const Fields& f : shares) {
            KIVOSHARE r = f.Record();
            // The null old name means create, so a name that is already in the cache, in any case,
            // fails here with ERR_SHARE_EXISTS instead of being replaced.
            ASSERT_EQ(KIVOShareDBSet(db, nullptr, &r), 0) << f.name << std::hex << KVLIBCErrGet();
        }
        // Setting records changes the cache alone; smb.conf gets its new text from this dump.
        ASSERT_EQ(KIVOShareDBDump(db), 0) << std::hex << KVLIBCErrGet();
        KIVOShareDBClose(db);
    }
    // The text of one section of smb.conf, header included.
    static std::string Section(const std::string& name)
    {
        const std::string conf = ReadFile(SZF_SHARE_CONF);
        // The closing bracket and newline are part of the search, so looking for "team" does not
        // stop at "[team2]". A missing section gives an empty string, which then fails the
        // caller's find.
        const size_t at = conf.find("[" + name + "]\n");
        if (at == std::string::npos)
            return {};
        // Adding 1 keeps the newline that ends the section. In "[a]\n\tx\n[b]\n" the match is at
        // 6, so 7 characters are returned, up to but not including "[b]". The last section runs to
        // the end of the file.
        const size_t next = conf.find("\n[", at + 1);
        return conf.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
    }
};

TEST_F(ShareConf, ExampleShareIsWrittenByteForByte)
{
    // Leaves only the global section, so the file compared below holds no share but the one
    // stored.
    WriteConf(kGlobal);
    // After the path come the denied, read-write and read-only lists. Read-only goes first into
    // the merge, so the hash is fed amy,@staff,amy,carl and gives carl,amy,@staff.
    Fields f{"team", "", "/volume1/team", "bob", "amy,carl", "amy,@staff"};
    Store({f});
    // The valid users are the read-only and read-write lists merged, each
    // name once, in the order of the core string hash's slots.
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF),
              "[global]\n"
              "\tworkgroup = WORKGROUP\n"
              "\tsecurity = user\n"
              "\t\n"
              "\tserver string = nas\n"
              "[team]\n"
              "\tinvalid users=nobody,bob,nobody\n"
              "\tvalid users=nobody,carl,amy,@staff,nobody\n"
              "\tcomment=\"\"\n"
              "\tpath=/volume1/team\n"
              "\tguest ok=no\n"
              "\tbrowseable=yes\n"
              "\tfileindex=no\n"
              "\tmediaindex=no\n"
              "\tedit kivoacl=no\n"
              "\tenable recycle bin=no\n"
              "\trecycle bin admin only=no\n"
              "\thide unreadable=no\n"
              "\tftp disable list=no\n"
              "\tftp disable modify=no\n"
              "\tftp disable download=no\n"
              "\tread list=nobody,amy,@staff,nobody\n"
              "\twrite list=nobody,amy,carl,nobody\n"
              "\twriteable=no\n");
}

// The merged list as the core string hash orders it: every item set in
// turn, the keys read back in slot order.
std::string HashOrder(const std::string& list)
{
    // The sizes take part in the result: the string area's size decides when the slots are
    // rebuilt, and a rebuild can change their order. Change 1024 and the long-name cases may no
    // longer agree with RemoveSameUsers.
    PKVLIBSZHASH h = KVLIBCSzHashAlloc(1024);
    PKVLIBSZLIST keys = KVLIBCSzListAlloc(512);
    EXPECT_TRUE(h && keys);
    if (!h || !keys)
        return {};
    size_t from = 0;
    // The bound is inclusive so that the last item, which has no comma after it, is handled like
    // the others. For ",,bob" the steps start at 0, 1 and 2: the first two items are empty and
    // skipped, the third is "bob", and the next start, 6, is past the size of 5.
    while (from <= list.size()) {
        const size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from) {
            EXPECT_GE(KVLIBCSzHashSetValue(&h, list.substr(from, comma - from).c_str(), "1"), 0);
        }
        from = comma + 1;
    }
    // The hash and the list are handed over by address here and above, so the pointers freed at
    // the end are the ones these calls left behind.
    EXPECT_GE(KVLIBCSzHashEnumKey(h, &keys), 0);
    std::string out;
    for (int i = 0; i < keys->nItem; ++i) {
        if (i)
            out += ',';
        out += KVLIBCSzListGet(keys, i);
    }
    KVLIBCSzListFree(keys);
    KVLIBCSzHashFree(h);
    return out;
}

// n names, each `width` characters wide; every `again`-th one twice.
std::string Names(int n, size_t width = 0, const char* prefix = "u", int again = 3)
{
    // Names(3, 4) gives "u0xx,u0xx,u1xx,u2xx": number 0 is doubled because 0 is a multiple of 3.
    // The padding is a letter, so u1 and u10 stay different names at any width; a name already
    // wider is not cut.
    std::string list;
    for (int i = 0; i < n; ++i) {
        std::string name(prefix);
        name += std::to_string(i);
        if (name.size() < width)
            name.append(width - name.size(), 'x');
        // The test of again comes before the remainder, so 0 means no repeats and does not divide
        // by zero.
        for (int copies = again && i % again == 0 ? 2 : 1; copies > 0; --copies) {
            if (!list.empty())
                list += ',';
            list += name;
        }
    }
    return list;
}

// The items of the list as a set, empty ones dropped.
std::set<std::string> ItemSet(const std::string& list)
{
    const std::vector<std::string> items = CommaItems(list);
    return {items.begin(), items.end()};
}

// Compares RemoveSameUsers with HashOrder run on the same input. The order is part of the
// contract, since the valid users line is checked byte for byte elsewhere in these cases.
TEST_F(ShareConf, RemoveSameUsersKeepsTheHashOrder)
{
    // Sizes around the hash's rebuilds: 31 buckets grow to 119 at the 25th
    // distinct key and to 471 past 89; long names outgrow the 1024-byte
    // string area first, which rebuilds the slots at the same bucket count
    // (20 names of 48 bytes just fit; 20 of 50 and 23 of 43 do not, and
    // their rebuild moves a key that had wrapped round the slots).
    const std::string cases[] = {"a,b,a",
                                 "bob,amy,carl,amy,bob",
                                 "Amy,amy,AMY,aMy,amy",
                                 "@staff,staff,@Staff,@staff,STAFF",
                                 ",,bob,,@users,,bob,",
                                 "amy,bob,@staff,amy,carl",
                                 Names(23),
                                 Names(24),
                                 Names(25),
                                 Names(26, 0, "@g"),
                                 Names(89),
                                 Names(90),
                                 Names(400),
                                 Names(12, 60),
                                 Names(20, 48, "u", 0),
                                 Names(20, 50, "u", 0),
                                 Names(23, 43, "u", 0),
                                 Names(20, 60),
                                 Names(40, 120),
                                 Names(300, 30, "@"),
                                 Names(60) + "," + Names(60, 0, "U") + "," + Names(30, 0, "@u")};
    for (const std::string& in : cases) {
        SCOPED_TRACE(in.substr(0, 60));
        std::string s = in;
        // The list is edited in its own buffer, which works because dropping repeats and empty
        // items can only shorten it.
        ASSERT_EQ(RemoveSameUsers(s.data()), 1);
        // The string still has its old length after the edit, with leftovers behind the new
        // terminator; cutting it there makes the comparisons below see the result only.
        s.resize(strlen(s.c_str()));
        EXPECT_EQ(s, HashOrder(in));
        EXPECT_EQ(ItemSet(s), ItemSet(in));
        // Commas plus one is the number of items written, the set's size the number of different
        // ones. A repeat or an empty item left in the list would raise the first without the
        // second.
        EXPECT_EQ(ItemSet(s).size(), static_cast<size_t>(std::count(s.begin(), s.end(), ',') + 1)) << "each once";
    }
}

// smb.conf as the section table lays it out, line by line, for the records
// given (stored in the cache's order: upper-cased names in byte order).
std::string ConfOf(const std::string& reserved, std::vector<Fields> shares)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which plain char can hold.
    auto upper = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return s;
    };
    // Upper-casing changes the order: "Team_1" sorts before "team0" as it stands, because T
    // precedes t, but TEAM0 sorts before TEAM_1, because the digit precedes the underscore.
    std::sort(shares.begin(), shares.end(),
              [&](const Fields& a, const Fields& b) { return upper(a.name) < upper(b.name); });
    std::string out = reserved;
    char line[8192];
    // snprintf cuts a line at 8191 characters. The longest list used is 34 items of 50 characters,
    // 1733 with its commas, so even two lists joined fit; much longer lists would need a bigger
    // buffer.
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        out += line;
    };
    // The format takes the items and then a comma only if there are items, so an empty list gives
    // "nobody,nobody" and "amy" gives "nobody,amy,nobody", without a doubled comma.
    auto list = [&](const char* fmt, const std::string& items) {
        add(fmt, items.c_str(), items.empty() ? "" : ",");
    };
    auto yn = [](bool on) { return on ? "yes" : "no"; };
    for (const Fields& f : shares) {
        const unsigned int st = f.status;
        add("[%s]\n", f.name.c_str());
        // A forbidden share moves its denied list to the forbidden line and shuts out the whole
        // users group in the usual place instead.
        if (st & 0x8) {
            list("\tforbidden=nobody,%s%snobody\n", f.deny);
            add("\tinvalid users=nobody,@%s,nobody\n", "users");
        } else {
            list("\tinvalid users=nobody,%s%snobody\n", f.deny);
        }
        // The comma is added only when both lists have items. Read-only names come first, because
        // the order of insertion can settle which slot a name gets. HashOrder also drops repeats
        // from a single list, while the read and write lists below are printed as stored, repeats
        // included.
        const std::string merged = !f.ro.empty() && !f.rw.empty() ? f.ro + "," + f.rw : f.ro.empty() ? f.rw : f.ro;
        list("\tvalid users=nobody,%s%snobody\n", HashOrder(merged));
        // Bit 4 is tested first and wins over the others: 4 gives no/no, 2 gives yes/yes and 1
        // gives yes/no.
        const char* guest = f.fType & 4 ? "no" : "yes";
        const char* writeable = f.fType & 4 ? "no" : f.fType & 2 ? "yes" : "no";
        add("\tcomment=\"%s\"\n\tpath=%s\n\tguest ok=%s\n", f.comment.c_str(), f.path.c_str(), guest);
        // With both low bits set the share is hidden whatever its own setting says, so that
        // setting has to travel in the encryption line.
        if ((st & 0x3) == 0x3)
            add("\tbrowseable=no\n");
        else
            add("\tbrowseable=%s\n", yn(f.browseable));
        // The value carries the encryption state and the visibility together. Status 0x3 with
        // browseable 1 gives "show", 0x2 with browseable 0 gives "hide". The decrypt and key
        // length lines appear only inside this branch, and any length but 16 is written as 32.
        if (st & 0x2) {
            add("\tencryption=%s\n",
                (st & 0x3) == 0x3 ? (f.browseable ? "show" : "no") : (f.browseable ? "yes" : "hide"));
            if (st & 0x4)
                add("\tautodecrypt=yes\n");
            add("\tlenEncKey=%d\n", f.lenEncKey == 16 ? 16 : 32);
        }
        add("\tfileindex=%s\n\tmediaindex=%s\n\tedit kivoacl=%s\n", yn(st & 0x40), yn(st & 0x20), yn(st & 0x80));
        add("\tenable recycle bin=%s\n\trecycle bin admin only=%s\n\thide unreadable=%s\n", yn(st & 0x100),
            yn(st & 0x200), yn(st & 0x400));
        add("\tftp disable list=%s\n\tftp disable modify=%s\n\tftp disable download=%s\n", yn(f.ftpFlags & 1),
            yn(f.ftpFlags & 2), yn(f.ftpFlags & 4));
        list("\tread list=nobody,%s%snobody\n", f.ro);
        list("\twrite list=nobody,%s%snobody\n", f.rw);
        add("\twriteable=%s\n", writeable);
    }
    return out;
}

// Sends many combinations of flags, lists and guest types through one dump and compares the whole
// file, so a line that is missing, extra or out of place shows up.
TEST_F(ShareConf, RichCacheIsWrittenLineForLine)
{
    // The reserved sections are given with Printers before HOME and with uneven blanks. The
    // expected text has them sorted, each line trimmed and set behind one tab.
    WriteConf(std::string(kGlobal) + "[Printers]\n  load printers = no \n\n[HOME]\n\tcomment = \"homes\"\n");
    const unsigned int statuses[] = {0,     0x8,   0x2,         0x3,         0x2 | 0x4, 0x3 | 0x4,
                                     0x7E0, 0x40,  0x2 | 0x7E0, 0x3 | 0x180, 0x8 | 0x20};
    const std::string lists[] = {"",
                                 "amy",
                                 "amy,bob,amy",
                                 "Amy,amy,@staff,@Staff",
                                 "@users",
                                 Names(30),
                                 Names(100, 0, "@team"),
                                 Names(25, 50)};
    const int ftypes[] = {KIVO_SHARE_GUEST_NONE, KIVO_SHARE_GUEST_READ, KIVO_SHARE_GUEST_RW};
    std::vector<Fields> shares;
    // 66 is 2 x 3 x 11, so each status meets each guest type under both name styles exactly once.
    // The first 64 rounds also pair each denied list with each read-write list.
    const int n = 66;
    for (int i = 0; i < n; ++i) {
        // Names whose upper-cased order differs from their own.
        const std::string name = (i % 2 ? "Team_" : "team") + std::to_string(i);
        // The read-only index runs three ahead of the denied one, so these two lists differ within
        // a record, and read-only and read-write pairs are covered as well.
        Fields f{name, i % 5 ? "files of " + name : "", "/volume1/" + name, lists[i % 8], lists[(i / 8) % 8],
                 lists[(i + 3) % 8]};
        f.status = statuses[i % 11];
        f.browseable = i % 4 != 1;
        f.lenEncKey = i % 3 ? 32 : 16;
        f.ftpFlags = i % 8;
        f.fType = ftypes[i % 3];
        shares.push_back(f);
    }
    Store(shares);
    const std::string reserved =
        "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n\t\n\tserver string = nas\n"
        "[HOME]\n\tcomment = \"homes\"\n[Printers]\n\tload printers = no\n\t\n";
    const std::string want = ConfOf(reserved, shares), got = ReadFile(SZF_SHARE_CONF);
    ASSERT_GT(want.size(), 30000u);
    if (got != want) {
        // The first line that differs, not two files of many kilobytes.
        size_t at = 0;
        // Stops at the first different byte, or at the end of the shorter text when one is a
        // prefix of the other.
        while (at < got.size() && at < want.size() && got[at] == want[at])
            ++at;
        // Goes back to the start of the line holding that byte: with newlines at 9 and 20 and a
        // difference at 25, the excerpt starts at 21. The start is not past the difference, so
        // both substr calls stay within their strings.
        const size_t nl = want.rfind('\n', at ? at - 1 : 0), line = nl == std::string::npos ? 0 : nl + 1;
        ADD_FAILURE() << "smb.conf differs at byte " << at << " of " << want.size() << ":\n"
                      << got.substr(line, 200) << "\nwanted:\n"
                      << want.substr(line, 200);
    }
}

// Uses one share for each way the status bits bend the visibility lines: forbidden, both low bits,
// and encryption alone with browseable off.
TEST_F(ShareConf, StatusLinesAndTheirReadBack)
{
    WriteConf(kGlobal);
    Fields forbidden{"closed", "c", "/volume1/closed"};
    forbidden.status = KIVO_SHARE_STATUS_FORBIDDEN;
    Fields locked{"locked", "", "/volume1/locked"};
    locked.status = 0x3 | KIVO_SHARE_STATUS_AUTO_DECRYPT;
    locked.lenEncKey = 16;
    Fields open{"open", "", "/volume1/open"};
    open.status = 0x2 | 0x7E0;
    open.browseable = 0;
    open.ftpFlags = 7;
    open.fType = KIVO_SHARE_GUEST_RW;
    Store({forbidden, locked, open});

    const std::string closed = Section("closed");
    EXPECT_NE(closed.find("\tforbidden=nobody,nobody\n\tinvalid users=nobody,@users,nobody\n"), std::string::npos)
        << closed;
    const std::string l = Section("locked");
    EXPECT_NE(l.find("\tbrowseable=no\n\tencryption=show\n\tautodecrypt=yes\n\tlenEncKey=16\n"), std::string::npos)
        << l;
    const std::string o = Section("open");
    for (const char* line : {"\tbrowseable=no\n\tencryption=hide\n\tlenEncKey=32\n", "\tfileindex=yes\n",
                             "\thide unreadable=yes\n", "\tftp disable download=yes\n", "\tguest ok=yes\n",
                             "\twriteable=yes\n"})
        EXPECT_NE(o.find(line), std::string::npos) << line << o;

    // Built again from the file, the flags and the visibility come back.
    ShiftMtime(SZF_SHARE_CONF, -5);
    // Not everything returns as stored. The forbidden share reads back with status 0, since its
    // bit is not restored from the line. "locked" gets browseable 1 from "encryption=show"
    // although its browseable line says no, and "hide" gives "open" its 0x2 with browseable 0.
    const struct {
        const char* name;
        unsigned int status;
        int browseable, lenEncKey, ftpFlags, fType;
    } back[] = {{"closed", 0, 1, 32, 0, KIVO_SHARE_GUEST_NONE},
                {"locked", 0x7, 1, 16, 0, KIVO_SHARE_GUEST_NONE},
                {"open", 0x7E2, 0, 32, 7, KIVO_SHARE_GUEST_RW}};
    for (const auto& b : back) {
        ShareRec r = Get(b.name);
        ASSERT_TRUE(r) << b.name;
        EXPECT_EQ(r->statusFlags, b.status) << b.name;
        EXPECT_EQ(r->browseable, b.browseable) << b.name;
        EXPECT_EQ(r->lenEncKey, b.lenEncKey) << b.name;
        EXPECT_EQ(r->ftpFlags, b.ftpFlags) << b.name;
        EXPECT_EQ(r->fType, b.fType) << b.name;
    }
}

// Checks the two conversions between a guest type and the yes/no pair, including the inputs each
// refuses.
TEST_F(ShareConf, GuestTypePairs)
{
    // Combined bits are accepted: 3 counts as read-write, while 5 and 7 contain 4 and so give no
    // access.
    const struct {
        int fType;
        const char *guest, *write;
    } to[] = {{1, "yes", "no"}, {2, "yes", "yes"}, {3, "yes", "yes"}, {4, "no", "no"}, {5, "no", "no"},
              {7, "no", "no"}};
    for (const auto& c : to) {
        // Four bytes are exactly "yes" with its terminator, the least the function accepts.
        char g[4], w[4];
        ASSERT_EQ(ShareFTypeSetToConf(c.fType, g, w, sizeof g, sizeof w), 0) << c.fType;
        EXPECT_STREQ(g, c.guest) << c.fType;
        EXPECT_STREQ(w, c.write) << c.fType;
    }
    char g[4], w[4];
    // 8 lies outside the known bits and has an error of its own, while 0 and a buffer of 3 bytes,
    // too short for "yes", are bad parameters.
    EXPECT_EQ(ShareFTypeSetToConf(8, g, w, 4, 4), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_FTYPE);
    EXPECT_EQ(ShareFTypeSetToConf(0, g, w, 4, 4), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(ShareFTypeSetToConf(1, g, w, 3, 4), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);

    // Writable without guest access matches no type, and the words are compared with case, so
    // "Yes" fails too.
    const struct {
        const char *guest, *write;
        int fType, code;
    } from[] = {{"yes", "yes", 2, 0},          {"yes", "no", 1, 0},           {"no", "no", 4, 0},
                {"no", "yes", -1, ERR_CONVERSION}, {"Yes", "no", -1, ERR_CONVERSION}, {nullptr, "no", -1, ERR_BAD_PARAMETERS}};
    for (const auto& c : from) {
        // Clearing the error first makes the rows that expect 0 prove that a successful conversion
        // sets none.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(ShareFTypeGetFromConf(c.guest, c.write), c.fType);
        EXPECT_EQ(KVLIBCErrGet(), c.code);
    }
}

TEST_F(ShareConf, GuestTypeFromTheGroupOfAllUsers)
{
    // The group of all users in a list decides the type: denied beats write in "d", and only a
    // whole item counts, so "@users2", "@myusers" and "x@users" leave "n" at 4. The pair in "odd"
    // is one ShareFTypeGetFromConf refuses; the share still loads, as type 1.
    WriteConf(std::string(kGlobal) + ShareSection("w", "/volume1/w", "\twrite list=nobody,@users,nobody\n") +
              ShareSection("d", "/volume1/d", "\tinvalid users=@users\n\twrite list=@users\n") +
              ShareSection("r", "/volume1/r", "\tread list=alice,@users\n") +
              ShareSection("n", "/volume1/n", "\twrite list=@users2,@myusers\n\tread list=x@users\n") +
              "[odd]\n\tpath=/volume1/odd\n\tguest ok=no\n\twriteable=yes\n");
    const struct {
        const char* name;
        int fType;
    } cases[] = {{"w", 2}, {"d", 4}, {"r", 1}, {"n", 4}, {"odd", 1}};
    for (const auto& c : cases) {
        ShareRec r = Get(c.name);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->fType, c.fType) << c.name;
    }
}

TEST_F(ShareConf, CommentsAndStrayLinesKeepTheShare)
{
    // Mixes comments, a line without an equals sign and one without a key in between good lines.
    // The path before them and the comment after them must both load, and the log must record the
    // trouble.
    WriteConf(std::string(kGlobal) +
              "[kept]\n"
              "; a note\n"
              "\t# another\n"
              "\tpath=/volume1/kept\n"
              "\tno equals sign here\n"
              "\t=no key\n"
              "\tcomment=\"hello\"\n"
              "\tfileindex = yes\n"
              "\tfileindex = no\n"
              "\tguest ok=no\n"
              "\twriteable=no\n");
    ShareRec r = Get("kept");
    ASSERT_TRUE(r) << std::hex << KVLIBCErrGet();
    EXPECT_STREQ(r->szPath, "/volume1/kept");
    EXPECT_STREQ(r->szComment, "hello");
    EXPECT_EQ(r->statusFlags & KIVO_SHARE_STATUS_FILE_INDEX, 0u) << "a later line of a key wins";
    EXPECT_TRUE(SyslogContains("Failed to set section data. section[kept]"));
}

TEST_F(ShareConf, SectionsThatCannotBeSharesAreLeftOut)
{
    WriteConf(std::string(kGlobal) + "stray before any header\n" +
              "[nopath]\n\tcomment=x\n" + ShareSection("bad/name", "/volume1/bad") +
              ShareSection("rel", "relative/path") + ShareSection("Twice", "/volume1/first") +
              ShareSection("TWICE", "/volume1/second") + ShareSection("ok", "/volume1/ok") + "[]\n\tpath=/x\n");
    // Left out are the section without a path, the name with a slash, the relative path and the
    // empty name. Twice and TWICE are one name, and the first section keeps it. "ok" leads because
    // OK sorts before TWICE.
    EXPECT_EQ(Enum(KIVO_SHARE_ENUM_ALL), (std::vector<std::string>{"ok", "Twice"}));
    ShareRec t = Get("twice");
    ASSERT_TRUE(t);
    EXPECT_STREQ(t->szPath, "/volume1/first");
}

TEST_F(ShareConf, ReservedSectionsInAnyCaseComeFirstWithTheirLines)
{
    // The share stands first and the reserved sections in reverse, so the order in the dump cannot
    // come from the file. The lines also show the clean-up: outer blanks go, quotes around a whole
    // line go, quotes around a value stay, and an empty line becomes a lone tab.
    WriteConf(ShareSection("zeta", "/volume1/zeta") + "[Printers]\n\tload printers = no\n" +
              "[HOME]\n\n  x = \"quoted\"  \n\"whole\"\n" + "[Global]\n\tworkgroup = W\n\n");
    PKIVOSHAREDB db = KIVOShareDBOpen();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(KIVOShareDBDump(db), 0);
    KIVOShareDBClose(db);
    const std::string conf = ReadFile(SZF_SHARE_CONF);
    EXPECT_EQ(conf.substr(0, conf.find("[zeta]")),
              "[Global]\n\tworkgroup = W\n\t\n"
              "[HOME]\n\t\n\tx = \"quoted\"\n\twhole\n"
              "[Printers]\n\tload printers = no\n");
    EXPECT_EQ(Enum(KIVO_SHARE_ENUM_ALL), (std::vector<std::string>{"zeta"}));
    for (const char* name : {"global", "Global", "HOME", "printers"})
        EXPECT_EQ(KIVOShareSectionTypeGet(name), 1) << name;
    // "homes" is an ordinary share name here, unlike "HOME"; null is an error, not a no.
    EXPECT_EQ(KIVOShareSectionTypeGet("homes"), 0);
    EXPECT_EQ(KIVOShareSectionTypeGet(nullptr), -1);
}

TEST_F(ShareConf, ServiceShareIgnoresEncryptionKeys)
{
    WriteConf(std::string(kGlobal) +
              ShareSection("homes", "/volume1/homes", "\tencryption=yes\n\tautodecrypt=yes\n\tlenEncKey=16\n") +
              ShareSection("secret", "/volume1/secret", "\tencryption=yes\n\tlenEncKey=16\n"));
    // Both shares carry encryption keys, but for "homes" none of the bits 0x1, 0x2 and 0x4 is set
    // and the key length stays 32. "secret" shows that the same lines do work on another share.
    ShareRec h = Get("homes");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->statusFlags, 0x30u);
    EXPECT_EQ(h->lenEncKey, 32);
    ShareRec s = Get("secret");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->statusFlags, 0x2u);
    EXPECT_EQ(s->lenEncKey, 16);
}

// The lists stay as the file names them (less "nobody") whatever the
// account caches can tell about them: a list that cannot be checked must
// never come back empty and so open the share wider.
TEST_F(ShareConf, ListsComeBackWithoutNobody)
{
    WriteConf(std::string(kGlobal) +
              ShareSection("s", "/volume1/s",
                           "\tinvalid users=nobody,alice,nobody\n\twrite list=nobody,Bob,nobody\n"
                           "\tread list=nobody,admin,nobody\n"));
    ShareRec r = Get("s");
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->szDenyList, "alice");
    EXPECT_STREQ(r->szRWList, "Bob");
    EXPECT_STREQ(r->szROList, "admin");
}

TEST_F(ShareConf, RoundTripIsStable)
{
    WriteConf(std::string(kGlobal) +
              ShareSection("a", "/volume1/a", "\tread list=alice\n\twrite list=Bob,alice\n\tbrowseable=no\n") +
              ShareSection("b", "/volumeUSB1/usbshare", "\tmediaindex=yes\n\tftp disable list=yes\n"));
    PKIVOSHAREDB db = KIVOShareDBOpen();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(KIVOShareDBDump(db), 0);
    KIVOShareDBClose(db);
    const std::string first = ReadFile(SZF_SHARE_CONF);
    // Without this the second dump would come from the records already in the cache and would
    // match even if parsing lost something. Now it has to read the first dump back.
    RemoveShareCache();
    db = KIVOShareDBOpen();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(KIVOShareDBDump(db), 0);
    KIVOShareDBClose(db);
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF), first);
    // The dump left the cache current: no rebuild on the next open.
    db = KIVOShareDBOpen();
    // 0 means the handle was still current; a replaced file would give 1 and a reopened handle.
    EXPECT_EQ(KIVOShareDBCheckAndRebuild(&db), 0);
    KIVOShareDBClose(db);
}

// Debian's testparm reads what the dump writes: every section, path and
// user list, and no complaint but about the device's own keys.
TEST_F(ShareConf, TestparmReadsTheDump)
{
    WriteConf(std::string(kGlobal) + ShareSection("docs", "/volume1/docs", "\tread list=alice\n") +
              ShareSection("Media Files", "/volume1/Media Files", "\twrite list=@users\n"));
    Fields enc{"vault", "secret things", "/volume1/vault", "Bob", "alice"};
    enc.status = 0x2 | KIVO_SHARE_STATUS_RECYCLE;
    Store({enc});
    for (const char* dir : {"/run/samba", "/var/lib/samba", "/var/cache/samba"})
        kivo::test::Run(std::string("mkdir -p ") + dir);
    std::string out;
    // testparm reports its complaints on standard error, so both streams are joined for the
    // searches below.
    const int rc = kivo::test::Run("testparm -s --suppress-prompt " SZF_SHARE_CONF " 2>&1", &out);
    EXPECT_EQ(rc, 0) << out;
    for (const char* want : {"[docs]", "path = /volume1/docs", "[Media Files]", "path = /volume1/Media Files",
                             "[vault]", "comment = \"secret things\"", "invalid users = nobody Bob nobody",
                             "read list = nobody alice nobody", "write list = nobody @users nobody"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    // Complaints may name only the device's own keys.
    const char* own[] = {"fileindex", "mediaindex", "edit kivoacl", "enable recycle bin", "recycle bin admin only",
                         "hide unreadable", "ftp disable", "encryption", "forbidden", "autodecrypt", "lenEncKey"};
    size_t from = 0;
    while ((from = out.find("Unknown parameter encountered: \"", from)) != std::string::npos) {
        // 32 is the length of the text searched for, quote included, so this lands on the first
        // letter of the key and also moves the next search forward.
        from += 32;
        const std::string key = out.substr(from, out.find('"', from) - from);
        bool known = false;
        // A prefix is enough, which lets "ftp disable" stand for all three of its keys.
        for (const char* k : own)
            known = known || key.rfind(k, 0) == 0;
        EXPECT_TRUE(known) << key;
    }
    EXPECT_EQ(out.find("Ignoring badly formed line"), std::string::npos) << out;
}

// The user caches cannot be read: no cache is built at all, rather than
// one without shares that the next dump would write back as smb.conf.
TEST_F(ShareConf, AccountCachesUnreadableFailTheBuild)
{
    ASSERT_TRUE(Get("public"));
    const std::string passwd = ReadFile("/etc/passwd");
    RemoveAll("/etc/passwd");
    // With both the user cache and its source gone, a rebuild of the share cache has no accounts
    // to check names against.
    RemoveUserCache();
    ShiftMtime(SZF_SHARE_CONF, -5);
    // The old cache stays in use.
    EXPECT_TRUE(Get("public"));
    // Now there is no earlier cache to fall back on, so the lookup itself has to fail.
    RemoveShareCache();
    EXPECT_FALSE(Get("public"));
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    WriteFile("/etc/passwd", passwd);
    RemoveUserCache();
    EXPECT_TRUE(Get("public"));
}

// Names of the files opened in the watched folders while fn runs, one
// entry per open.
std::vector<std::string> Opened(const std::vector<std::string>& folders, const std::function<void()>& fn)
{
    // Non-blocking, so that the read loop below ends with -1 when the queue is empty instead of
    // waiting for more events.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::map<int, std::string> dirs;
    // The watches must stand before fn runs, because inotify reports nothing from before a watch
    // was added.
    for (const auto& d : folders)
        dirs[inotify_add_watch(fd, d.c_str(), IN_OPEN)] = d;
    fn();
    std::vector<std::string> names;
    alignas(struct inotify_event) char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;) {
            // Records vary in length: a fixed header, then len bytes of padded name. Stepping by
            // both finds the next one; an event on the folder itself has no name and is skipped.
            const auto* e = reinterpret_cast<const struct inotify_event*>(p);
            if (e->len)
                names.push_back(dirs[e->wd] + "/" + e->name);
            p += sizeof(struct inotify_event) + e->len;
        }
    close(fd);
    return names;
}

// A rebuild filters three lists of every share: it opens the user and the
// group caches and asks the SMB settings once, whatever the number of shares.
TEST_F(ShareConf, RebuildOpensTheAccountCachesOnce)
{
    std::string conf = kGlobal;
    for (int i = 0; i < 200; ++i)
        conf += ShareSection("share" + std::to_string(i), "/volume1/share" + std::to_string(i),
                             "\tread list=nobody,admin,nobody\n\twrite list=@users\n");
    WriteConf(conf);
    // Building the account caches opens files too; doing it beforehand keeps those opens out of
    // the count.
    ASSERT_TRUE(Get("share0"));  // the account caches are built
    ShiftMtime(SZF_SHARE_CONF, 5);
    const auto names = Opened({"/tmp", "/etc", "/usr/kivo/etc"}, [] { ASSERT_TRUE(Get("share199")); });
    std::map<std::string, int> count;
    for (const auto& n : names)
        ++count[n];
    // The files of each cache are added up by prefix. With 200 shares of three lists, opening a
    // cache for each list would give 600 opens or more, far above the limits of 12 and 6.
    int userFiles = 0, groupFiles = 0;
    for (const auto& [name, n] : count) {
        userFiles += name.rfind("/tmp/.db.user", 0) == 0 ? n : 0;
        groupFiles += name.rfind("/tmp/.db.group", 0) == 0 ? n : 0;
    }
    EXPECT_GT(userFiles, 0);
    EXPECT_LE(userFiles, 12);
    EXPECT_GT(groupFiles, 0);
    EXPECT_LE(groupFiles, 6);
    EXPECT_LE(count["/etc/kivoinfo.conf"], 2);
    EXPECT_LE(count[SZF_SHARE_CONF], 3);
    // The low counts would mean little if the lists were no longer filtered, so one share is
    // checked for its cleaned list and guest type.
    ShareRec r = Get("share7");
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->szROList, "admin");
    EXPECT_EQ(r->fType, KIVO_SHARE_GUEST_RW);
}

// A dump syncs the new smb.conf and the folder once each, and the cache twice:
// its changed records, then the time that vouches for them; a dump that would
// write smb.conf as it stands leaves it alone.
TEST_F(ShareConf, DumpSyncsEachFileOnce)
{
    // Turns each traced call into "sync path" or "rename ...". The path is what stands between the
    // angle brackets, and the changing suffix of the temporary smb.conf becomes ".tmp" so that it
    // can be counted by name.
    auto syncs = [](const std::function<void()>& fn) {
        SyscallTrace trace("fsync,fdatasync,rename,renameat,renameat2");
        EXPECT_TRUE(trace.ok());
        fn();
        std::vector<std::string> out;
        for (const auto& c : trace.Stop()) {
            const size_t a = c.find('<'), b = c.find('>');
            std::string what = a != std::string::npos && b != std::string::npos ? c.substr(a + 1, b - a - 1) : c;
            if (what.rfind(SZF_SHARE_CONF ".", 0) == 0)
                what = SZF_SHARE_CONF ".tmp";
            out.push_back((c.rfind("rename", 0) == 0 ? "rename " : "sync ") + what);
        }
        return out;
    };
    PKIVOSHAREDB db = KIVOShareDBOpen();
    ASSERT_NE(db, nullptr);
    Fields f{"team", "", "/volume1/team"};
    KIVOSHARE r = f.Record();
    ASSERT_EQ(KIVOShareDBSet(db, nullptr, &r), 0);
    const auto changed = syncs([&] { ASSERT_EQ(KIVOShareDBDump(db), 0); });
    const ino_t ino = Inode(SZF_SHARE_CONF);
    const auto same = syncs([&] { ASSERT_EQ(KIVOShareDBDump(db), 0); });
    KIVOShareDBClose(db);
    std::vector<std::string> rename;
    for (const auto& c : changed)
        if (c.find("rename") == 0)
            rename.push_back(c);
    // The five are one sync of the temporary file, one rename, one sync of the folder and two of
    // the cache.
    EXPECT_EQ(changed.size(), 5u) << testing::PrintToString(changed);
    EXPECT_EQ(std::count(changed.begin(), changed.end(), "sync " SZF_SHARE_CONF ".tmp"), 1);
    EXPECT_EQ(std::count(changed.begin(), changed.end(), "sync " SZF_SHARE_DB), 2);
    EXPECT_EQ(std::count(changed.begin(), changed.end(), "sync /usr/kivo/etc"), 1);
    EXPECT_EQ(rename.size(), 1u);
    EXPECT_EQ(same, (std::vector<std::string>{"sync " SZF_SHARE_DB})) << testing::PrintToString(same);
    // A file renamed into place would have another inode, so an equal number shows that the second
    // dump did not replace smb.conf.
    EXPECT_EQ(Inode(SZF_SHARE_CONF), ino);
    // The cache stays current with the file it left alone.
    const ino_t cache = Inode(SZF_SHARE_DB);
    EXPECT_TRUE(Get("team"));
    EXPECT_EQ(Inode(SZF_SHARE_DB), cache);
}

// A share change killed before any of its name changes leaves smb.conf old
// or new, whole, and a cache that answers as the file on disk says.
TEST_F(ShareConf, ChangeKilledAtEachCrashPoint)
{
    HoldToPowerCuts();
    const std::string old = ReadFile(SZF_SHARE_CONF);
    std::string want;
    // Each run starts with the old text and a cache already built from it, so the steps at which
    // it can be killed belong to the change and not to a first build.
    auto prepare = [&] {
        WriteConf(old);
        ASSERT_TRUE(Get("public"));
    };
    auto op = [] {
        PKIVOSHAREDB db = KIVOShareDBOpen();
        if (!db)
            return 1;
        Fields f{"team", "changed", "/volume1/team"};
        KIVOSHARE r = f.Record();
        const int rc = KIVOShareDBSet(db, nullptr, &r) == 0 && KIVOShareDBDump(db) == 0 ? 0 : 2;
        KIVOShareDBClose(db);
        return rc;
    };
    prepare();
    // This run has to finish with 0, as its smb.conf becomes the text that counts as new in the
    // sweep.
    ASSERT_EQ(RunToCrashPoint(0, op).exitCode, 0);
    want = ReadFile(SZF_SHARE_CONF);
    // If both texts were equal, the checks below could not tell an old file from a new one.
    ASSERT_NE(want, old);
    const int swept = SweepCrashPoints(prepare, op, [&](int k, const CrashRun& run) {
        SCOPED_TRACE(testing::Message() << "crash point " << k << " before " << run.at);
        const std::string now = ReadFile(SZF_SHARE_CONF);
        ASSERT_TRUE(now == old || now == want) << "smb.conf half written";
        ShareRec team = Get("team");
        // Must hold both ways: the share is found exactly when smb.conf is the new text, whatever
        // the killed writer had already put in the cache.
        EXPECT_EQ(static_cast<bool>(team), now == want) << "the cache disagrees with smb.conf";
        EXPECT_TRUE(Get("public"));
    });
    // Fails if no crash point was reached, when the checks above would not have run at all.
    EXPECT_GE(swept, 1);
}

// A dump killed at any of its writes leaves smb.conf as it was or as it
// should be, and the cache answers afterwards.
TEST_F(ShareConf, DumpKilledAtEachWrite)
{
    const std::string old = ReadFile(SZF_SHARE_CONF);
    // Sixty shares stored and written out by one writer, as a batch does.
    const auto addShares = [] {
        PKIVOSHAREDB d = KIVOShareDBOpen();
        if (!d)
            return 1;
        for (int i = 0; i < 60; ++i) {
            Fields f{"share" + std::to_string(i), std::string(60, 'c'), "/volume1/share" + std::to_string(i)};
            KIVOSHARE r = f.Record();
            if (KIVOShareDBSet(d, nullptr, &r) != 0)
                return 1;
        }
        const int rc = KIVOShareDBDump(d);
        KIVOShareDBClose(d);
        return rc == 0 ? 0 : 1;
    };
    // Each run starts from the same cache and smb.conf, times and all.
    ASSERT_TRUE(Get("public"));
    // Copied before the shares are added, so each round can put back the cache that matches the
    // old smb.conf.
    kivo::test::Run("cp -p " SZF_SHARE_DB " /tmp/cache.copy");
    struct stat built;
    ASSERT_EQ(stat(SZF_SHARE_CONF, &built), 0);
    ASSERT_EQ(addShares(), 0);
    const std::string want = ReadFile(SZF_SHARE_CONF);
    ASSERT_GT(want.size(), 20000u);

    int killed = 0, completed = 0;
    // The limit grows by 1500 bytes a round, so writers die at different depths. The last rounds
    // go beyond the size of the finished file, which gives runs that complete.
    for (size_t limit = 0; limit <= want.size() + 4096; limit += 1500) {
        SCOPED_TRACE(limit);
        WriteFile(SZF_SHARE_CONF, old);
        // The cache vouches for smb.conf by a stored time. Writing the old text gives the file a
        // new time, so the old one is set back; otherwise the writer would begin with a rebuild.
        struct timeval tv[2] = {{built.st_mtime, 0}, {built.st_mtime, 0}};
        utimes(SZF_SHARE_CONF, tv);
        kivo::test::Run("cp /tmp/cache.copy " SZF_SHARE_DB);
        pid_t pid = fork();
        if (pid == 0) {
            // Every write past the limit kills the process, as a power cut would.
            struct rlimit lim = {limit, limit};
            // Set in the child only, as it binds the whole process. Growing a file past the limit
            // raises SIGXFSZ, whose default action ends the process.
            setrlimit(RLIMIT_FSIZE, &lim);
            _exit(addShares());
        }
        int st = 0;
        waitpid(pid, &st, 0);
        const std::string now = ReadFile(SZF_SHARE_CONF);
        EXPECT_TRUE(now == old || now == want) << "smb.conf half written";
        if (WIFEXITED(st) && WEXITSTATUS(st) == 0) {
            EXPECT_TRUE(now == want);
            ++completed;
        } else {
            // Counts only deaths by the limit's own signal; a writer that reports failure and
            // exits adds to neither number.
            killed += WIFSIGNALED(st) && WTERMSIG(st) == SIGXFSZ;
        }
        ShareRec r = Get("public");
        EXPECT_TRUE(r) << "cache unusable, kivoerr " << std::hex << KVLIBCErrGet();
        // A killed writer leaves its temporary file; the next one picks a new name.
        kivo::test::Run("rm -f /usr/kivo/etc/smb.conf.??????");
    }
    // Both counts are needed: without kills nothing was interrupted, and without a finished run
    // the new text was not seen to come from this loop.
    EXPECT_GT(killed, 5);
    EXPECT_GT(completed, 0);
}

// Readers in other processes go on answering while the cache is rebuilt
// under them again and again.
TEST_F(ShareConf, ReadersDuringRebuilds)
{
    // Builds the cache before the readers start, so they begin with a working one.
    ASSERT_TRUE(Get("public"));
    std::vector<pid_t> readers;
    for (int i = 0; i < 3; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int n = 0; n < 300; ++n) {
                PKIVOSHARE p = nullptr;
                // An exit status has eight bits, so only the high byte of the error is passed on;
                // the parent shifts it back, and a code of 0x1200 travels as 0x12.
                if (KIVOShareGet("public", &p) != 0)
                    _exit(KVLIBCErrGet() >> 8);
                if (std::string(p->szPath) != "/volume1/public")
                    _exit(1);
                KIVOShareFree(p);
            }
            _exit(0);
        }
        readers.push_back(pid);
    }
    for (int n = 0; n < 40; ++n) {
        // The time moves back and forth, so each lookup finds one the cache does not vouch for and
        // rebuilds it. An older time counts as a change just like a newer one.
        ShiftMtime(SZF_SHARE_CONF, n % 2 ? 3 : -3);
        ASSERT_TRUE(Get("data"));
    }
    for (pid_t pid : readers) {
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << std::hex << (WEXITSTATUS(st) << 8);
    }
    // The readers' exit codes say little, so the log is printed as well, but only after a failure.
    if (HasFailure())
        for (const auto& l : SyslogLines())
            if (l.find("Unknown") == std::string::npos)
                std::fprintf(stderr, "LOG %s\n", l.c_str());
}

TEST_F(ShareConf, SmallHelpers)
{
    // The last bracket closes the name, so "[a]b]" gives "a]b"; a missing closing bracket is
    // tolerated, and a line without any comes back whole.
    const struct {
        const char *line, *name;
    } names[] = {{"[public]\n", "public"}, {"  [a]b] \n", "a]b"}, {"no bracket", "no bracket"}, {"[open", "open"}};
    for (const auto& c : names) {
        char buf[495];
        ASSERT_EQ(KIVOShareParseSectionName(c.line, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.name) << c.line;
    }
    // A short buffer is no error: the name is cut to three characters and a terminator.
    char small[4];
    ASSERT_EQ(KIVOShareParseSectionName("[abcdef]", small, sizeof small), 0);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(KIVOShareParseSectionName(nullptr, small, 4), -1);

    // 1 means a list was written back, even if nothing was repeated; 0 means it held no names, and
    // then ",," stays as it is. A null result marks the row whose order is left open: Amy and amy
    // differ, so only the length is compared.
    const struct {
        const char *in, *out;
        int r;
    } same[] = {{"a,b,a", "a,b", 1}, {"", "", 0}, {",,", ",,", 0}, {"Amy,amy", nullptr, 1}, {",bob,,", "bob", 1},
                {"bob,bob", "bob", 1}};
    for (const auto& c : same) {
        std::string s = c.in;
        EXPECT_EQ(RemoveSameUsers(s.data()), c.r) << c.in;
        s.resize(strlen(s.c_str()));
        if (c.out)
            EXPECT_EQ(s, c.out) << c.in;
        else
            EXPECT_EQ(s.size(), std::string(c.in).size()) << "byte-for-byte duplicates only";
    }
    EXPECT_EQ(RemoveSameUsers(nullptr), -1);
}

}  // namespace
}  // namespace kivo::test
