/*
 * Checks how user renames reach the places that store user names as text: comma-separated share
 * lists, smb.conf and the group file. Each test builds a hash from upper-case old names to new
 * names and passes it to the modify call under test. The table test runs the list rewriting alone.
 * The two fixture tests fill a cache while alice exists, rename her in the cache, run the call,
 * then read the result back from shares or files. Each ends with a hash that matches nobody, to
 * pin what an idle run does to the file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

#include "accounts_fixture.h"
#include "devroot.h"
#include "kivo_group.h"
#include "kivo_share.h"
#include "kivo_user_set.h"
#include "kvlib_error.h"
#include "kvlib_szhash.h"
#include "userset_fixture.h"

namespace kivo::test {
namespace {

// Gives 0 when stat fails. A file replaced by a rename normally gets another inode, so equal
// numbers show a file that was not replaced, even if the new content would have been identical.
ino_t Inode(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0 ? st.st_ino : 0;
}

// Joins the lists as deny|read-write|read-only, so one comparison also catches a name that landed
// in the wrong list. A share that cannot be read gives "" without bars, which equals no expected
// value.
std::string ShareLists(const char* name)
{
    PKIVOSHARE s = nullptr;
    EXPECT_EQ(KIVOShareGet(name, &s), 0) << name << std::hex << KVLIBCErrGet();
    if (!s)
        return "";
    std::string out = std::string(s->szDenyList) + "|" + s->szRWList + "|" + s->szROList;
    KIVOShareFree(s);
    return out;
}

TEST(UserListRename, ListTable)
{
    ChangeHash h({{"ALICE", "alicia"}, {"BOB", "Robert"}});
    const std::string longEntry(600, 'x');
    const struct {
        std::string list;
        // 1 means a new list was made, 0 that nothing matched, -1 that the call failed; out is
        // compared only for 1.
        int ret;
        std::string out;
    } cases[] = {
        {"alice,@staff,carl", 1, "alicia,@staff,carl"},
        {"carl,ALICE", 1, "carl,alicia"},
        {"bob,aLiCe", 1, "Robert,alicia"},
        {"carl,,alice", 1, "carl,alicia"},  // the empty entry goes with the change
        {"carl,,dave", 0, "carl,,dave"},    // and stays without one
        {"alice,", 1, "alicia"},
        {"@alice,CORP\\alice,alice2", 0, "@alice,CORP\\alice,alice2"},
        {"", 0, ""},
        {"carl," + longEntry, -1, ""},
    };
    for (const auto& c : cases) {
        std::string in = c.list;
        char* out = nullptr;
        size_t cb = 0;
        EXPECT_EQ(KIVOUserModifyListConfig(in.data(), &out, &cb, h.get()), c.ret) << c.list;
        // Only a changed list is a separate allocation to free. With 0, out points into the string
        // in, and freeing it would corrupt the heap.
        if (c.ret == 1) {
            EXPECT_STREQ(out, c.out.c_str()) << c.list;
            // The size counts the terminator: "alicia" needs at least 7. A larger buffer is
            // accepted here, while an unchanged list must report exactly its length plus one.
            EXPECT_GE(cb, c.out.size() + 1);
            std::free(out);
        } else if (c.ret == 0) {
            EXPECT_EQ(out, in.data()) << "an unchanged list is handed back";
            EXPECT_EQ(cb, in.size() + 1);
        }
    }
    char* out = nullptr;
    size_t cb = 0;
    char list[] = "a";
    EXPECT_EQ(KIVOUserModifyListConfig(list, &out, &cb, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KIVOUserModifySmbConf(nullptr), -1);
    EXPECT_EQ(KIVOUserModifyGroup(nullptr), -1);
}

TEST_F(UserSetTest, SharesFollowARename)
{
    WriteFile(SZF_SHARE_CONF, std::string("[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n") +
                                  "[docs]\n\tpath=/volume1/docs\n\tguest ok=no\n\twriteable=no\n"
                                  "\twrite list=alice,@staff,Bob\n\tinvalid users=ALICE\n" +
                                  "[vault]\n\tpath=/volume1/vault\n\tguest ok=no\n\twriteable=no\n"
                                  "\tread list=Bob,alice\n\tencryption=hide\n\tautodecrypt=yes\n\tlenEncKey=16\n" +
                                  "[other]\n\tpath=/volume1/other\n\tguest ok=no\n\twriteable=no\n\tread list=Bob\n");
    // This must come before the rename.
    ShareRec vault = GetShare("vault");  // the share cache built while alice exists
    const unsigned int vaultFlags = vault->statusFlags;
    ASSERT_NE(vaultFlags & 0x2, 0u) << "the fixture share is encrypted";
    RenameInCache("alice", "alicia");

    ChangeHash h({{"ALICE", "alicia"}});
    ASSERT_EQ(KIVOUserModifySmbConf(h.get()), 0) << std::hex << KVLIBCErrGet();
    // The entry ALICE under invalid users matches despite its case and takes the new name's
    // spelling, while @staff and Bob keep their place and form.
    EXPECT_EQ(ShareLists("docs"), "alicia|alicia,@staff,Bob|");
    EXPECT_EQ(ShareLists("vault"), "||Bob,alicia");
    EXPECT_EQ(ShareLists("other"), "||Bob");
    vault = GetShare("vault");
    EXPECT_EQ(vault->statusFlags, vaultFlags) << "encryption settings kept";
    EXPECT_EQ(vault->lenEncKey, 16);
    EXPECT_EQ(vault->browseable, 0);
    const std::string conf = ReadFile(SZF_SHARE_CONF);
    EXPECT_EQ(conf.find("alice"), std::string::npos) << conf;

    // A rename no share names still writes smb.conf again from the cache: a
    // line the cache does not hold goes (the file keeps its time, so the
    // cache stays current with it).
    struct stat st {};
    // Times are taken before the extra line is written and put back after it.
    ASSERT_EQ(stat(SZF_SHARE_CONF, &st), 0);
    WriteFile(SZF_SHARE_CONF, ReadFile(SZF_SHARE_CONF) + "# not from the cache\n");
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, SZF_SHARE_CONF, times, 0), 0);
    ChangeHash none({{"NOSUCH", "other"}});
    ASSERT_EQ(KIVOUserModifySmbConf(none.get()), 0);
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF), conf);
}

TEST_F(UserSetTest, GroupsFollowARename)
{
    WriteGroupFiles(DefaultGroupFile() + "empty:x:65541:\n");
    // Built while alice exists, as the set does: a cache built after the
    // rename no longer holds her anywhere.
    KIVOGroupDBClose(KIVOGroupDBOpen());
    RenameInCache("alice", "Alicia");
    ChangeHash h({{"ALICE", "Alicia"}});
    ASSERT_EQ(KIVOUserModifyGroup(h.get()), 0) << std::hex << KVLIBCErrGet();
    const std::string group = ReadFile(SZF_GROUP);
    // The newlines at both ends make the search match a whole line, so an extra or missing member
    // fails it.
    EXPECT_NE(group.find("\nadministrators:x:101:admin,Alicia\n"), std::string::npos) << group;
    EXPECT_NE(group.find("\nstaff:x:65540:Alicia,Bob\n"), std::string::npos) << group;
    EXPECT_NE(group.find("\nempty:x:65541:\n"), std::string::npos) << group;

    // No member changed: the group file is left alone.
    const ino_t before = Inode(SZF_GROUP);
    ChangeHash none({{"NOSUCH", "other"}});
    ASSERT_EQ(KIVOUserModifyGroup(none.get()), 0);
    EXPECT_EQ(Inode(SZF_GROUP), before);
}

}  // namespace
}  // namespace kivo::test
