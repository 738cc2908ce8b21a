// Share set over real volumes: the name and volume rules, plug-in phases,
// the index switch undone by a failed set, a rename on one volume and the
// settings that follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>

#include "devroot.h"
#include "kivo_ea.h"
#include "kivo_log.h"
#include "kvlib_log.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "share_set_fixture.h"

namespace kivo::test {
namespace {

// Runs KIVOShareSet against real volumes and judges it by what it leaves behind: return value,
// error code, smb.conf sections, folders, plug-in environment files and kivoinfo.conf. Each case
// fills a Fields value, turns it into a KIVOSHARE with Record() and passes it along with the
// share's current name, or nullptr to create a share. A refused set is checked for what has to
// stay as it was, not just for its error. Rows of a table share one smb.conf, so a row that
// succeeds changes the ground for those after it.
class ShareSet : public ShareSetTest {};

TEST_F(ShareSet, CreateRules)
{
    // A plain file already sits where the share's folder would go, so the set has to fail without
    // replacing it; its content is read back below.
    WriteFile("/volume1/plain", "a user's file");
    // The link makes /volume1/link/x look like a path on the volume while it resolves to
    // /tmp/victim/x. With -n an existing link is replaced instead of a new one being made inside
    // the folder it points to.
    MustRun("mkdir -p /tmp/victim && ln -sfn /tmp/victim /volume1/link");
    const struct {
        const char *name, *path;
        int result, err;
    } cases[] = {
        {"new", "/volume1/new", 0, 0},
        {"Public", "/volume1/Public", -1, ERR_SHARE_EXISTS},
        {"a/b", "/volume1/ab", -1, ERR_SHARE_NAME},
        {"gone", "/volume6/gone", -1, ERR_VOLUME_NOT_MOUNTED},
        {"ro", "/volume5/ro", -1, ERR_READ_ONLY_FS},
        {"usb", "/volumeUSB1/usbshare1", 0, 0},  // external disks take shares read-only too
        {"plain", "/volume1/plain", -1, ERR_MKDIR_FAILED},
        {"bare", "/volume1", -1, ERR_NOT_SHARE_PATH},
        {"up", "/volume1/../etc", -1, ERR_NOT_SHARE_PATH},
        {"out", "/tmp/out", -1, ERR_NOT_SHARE_PATH},
        {"link", "/volume1/link/x", -1, ERR_NOT_SHARE_PATH},
    };
    for (const auto& c : cases) {
        Fields f{c.name, "made here", c.path};
        KIVOSHARE rec = f.Record();
        // Cleared for each row, so an error left by the row before cannot pass for this one's.
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOShareSet(nullptr, &rec, nullptr), c.result) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(KVLIBCErrGet(), c.err) << c.name;
        }
        // The comparison is by exact bytes: "Public" is refused because "public" exists, and
        // [Public] must then be absent although [public] is there.
        EXPECT_EQ(ConfHas("[" + std::string(c.name) + "]"), c.result == 0) << c.name;
    }
    struct stat st;
    ASSERT_EQ(::stat("/volume1/new", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(ReadFile("/volume1/plain"), "a user's file");
    // The folder behind the link must not have been made either: refusing the path after following
    // it would be too late.
    EXPECT_FALSE(FileExists("/tmp/victim/x"));
    ShareRec made = Get("new");
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->szComment, "made here");
}

// A share's own name does not count as taken: "public" may become "Public" on the same path, while
// "data" may not become "public".
TEST_F(ShareSet, RenameRules)
{
    const struct {
        const char *old, *name, *path;
        int result, err;
        bool pluginsRan;
    } cases[] = {
        {"ghost", "ghost2", "/volume1/ghost2", -1, ERR_SHARE_NOT_FOUND, false},
        {"data", "public", "/volume1/public", -1, ERR_SHARE_EXISTS, true},
        {"public", "Public", "/volume1/public", 0, 0, true},
    };
    for (const auto& c : cases) {
        // Removed before each row, so that the log's existence speaks for this row alone.
        RemoveAll(kPluginLog);
        Fields f{c.name, "renamed", c.path};
        KIVOSHARE rec = f.Record();
        KVLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KIVOShareSet(c.old, &rec, nullptr), c.result) << c.old;
        if (c.result != 0) {
            EXPECT_EQ(KVLIBCErrGet(), c.err) << c.old;
        }
        // An unknown old name is refused before any plug-in starts. A taken new name is refused
        // too, but with plug-ins run.
        EXPECT_EQ(FileExists(kPluginLog), c.pluginsRan) << c.old;
    }
    EXPECT_TRUE(ConfHas("[Public]"));
    EXPECT_FALSE(ConfHas("[public]"));
    EXPECT_TRUE(ConfHas("[data]"));
}

TEST_F(ShareSet, CommentChangeRunsBothPhasesWithOldAndNew)
{
    Fields f{"data", "new words", "/volume1/data"};
    KIVOSHARE rec = f.Record();
    ASSERT_EQ(KIVOShareSet("data", &rec, nullptr), 0);
    EXPECT_TRUE(ConfHas("comment=\"new words\""));
    const std::string pre = ReadFile("/tmp/plugin.env.--pre"), post = ReadFile("/tmp/plugin.env.--post");
    for (const char* want : {"ORIGIN_SHARE_NAME=data\n", "ORIGIN_SHARE_PATH=/volume1/data\n",
                             "ORIGIN_SHARE_STATUS=normal\n", "SHARE_NAME=data\n", "SHARE_PATH=/volume1/data\n",
                             "SHARE_STATUS=normal\n", "RESULT=0\n"}) {
        // RESULT=0 is expected in "--pre" as well, where the set has not yet had an outcome.
        EXPECT_NE(pre.find(want), std::string::npos) << want;
        EXPECT_NE(post.find(want), std::string::npos) << want;
    }
    // A failing "--pre" plug-in stops nothing; "--post" is told of a failure.
    InstallPlugin("exit 1");
    // "public" belongs to another share, so this set fails and gives "--post" its RESULT=-1.
    Fields taken{"public", "", "/volume1/public"};
    rec = taken.Record();
    EXPECT_EQ(KIVOShareSet("data", &rec, nullptr), -1);
    EXPECT_NE(ReadFile("/tmp/plugin.env.--post").find("RESULT=-1\n"), std::string::npos);
    // The plug-in that exits with 1 is still installed, so this success shows that its exit status
    // does not decide the result.
    Fields again{"data", "after a failing plug-in", "/volume1/data"};
    rec = again.Record();
    EXPECT_EQ(KIVOShareSet("data", &rec, nullptr), 0);
    EXPECT_TRUE(ConfHas("comment=\"after a failing plug-in\""));
}

TEST_F(ShareSet, IndexSwitchedOffComesBackWhenTheSetFails)
{
    // Without a database at the start, the check after the failure would say nothing about its
    // return.
    ASSERT_TRUE(FileExists(kDocsDb));
    Fields f{"public", "", "/volume1/public"};  // taken: the set fails
    KIVOSHARE rec = f.Record();
    EXPECT_EQ(KIVOShareSet("docs", &rec, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_EXISTS);
    EXPECT_TRUE(FileExists(kDocsDb)) << "made again after the failure";
    // Compared whole: the remade index has exactly this one line queued, and a second request
    // would show here.
    EXPECT_EQ(ReadFile("/volume1/@eaDir/docs/KIVO@file_index_queue"), "R:\n");

    // The same kind of record under the share's own name succeeds and the database goes. So such a
    // record does switch the index off, and the database found above was put back by the failure
    // path.
    Fields off{"docs", "", "/volume1/docs"};
    rec = off.Record();
    EXPECT_EQ(KIVOShareSet("docs", &rec, nullptr), 0);
    EXPECT_FALSE(FileExists(kDocsDb));
}

TEST_F(ShareSet, RenameOnOneVolumeTakesFolderSideFilesAndSettings)
{
    WriteFile("/volume1/data/f.txt", "kept");
    WriteSideFile("/volume1/data", "side");
    WriteFile("/etc/exports", "/volume1/data\t192.168.1.0/24(rw,sync)\n");
    // "DATA" differs from the share's name in case but still refers to it: the setting is expected
    // to follow the rename and take the new name's spelling.
    WriteFile("/etc/kivoinfo.conf", "ftpanonymousroot=\"DATA\"\nusbcopyfolder=\"data\"\ndefshare=\"data\"\n");
    Fields f{"archive", "", "/volume1/archive"};
    KIVOSHARE rec = f.Record();
    ASSERT_EQ(KIVOShareSet("data", &rec, nullptr), 0);
    EXPECT_EQ(ReadFile("/volume1/archive/f.txt"), "kept");
    EXPECT_FALSE(FileExists("/volume1/data"));
    EXPECT_EQ(ReadSideFile("/volume1/archive"), "side");
    EXPECT_NE(ReadFile("/etc/exports").find("/volume1/archive"), std::string::npos) << ReadFile("/etc/exports");
    const std::string info = ReadFile("/etc/kivoinfo.conf");
    for (const char* want : {"ftpanonymousroot=\"archive\"", "usbcopyfolder=\"archive\"", "defshare=\"archive\""})
        EXPECT_NE(info.find(want), std::string::npos) << want << "\n" << info;
    EXPECT_TRUE(ConfHas("[archive]"));
    EXPECT_FALSE(ConfHas("[data]"));

    // Another share's rename leaves "defshare" alone, or writes "public" where it was missing.
    WriteFile("/etc/kivoinfo.conf", "");
    Fields back{"data", "", "/volume1/data"};
    rec = back.Record();
    ASSERT_EQ(KIVOShareSet("archive", &rec, nullptr), 0);
    EXPECT_NE(ReadFile("/etc/kivoinfo.conf").find("defshare=\"public\""), std::string::npos);
}

TEST_F(ShareSet, MountBelowTheShareRefusesAMoveAndEncryption)
{
    WriteFile("/volume1/data/f.txt", "kept");
    // A file system mounted inside the share's folder. It has to stay mounted for both sets, so
    // the object lives until the end of the test.
    MountedPseudo iso("/volume1/data/image", "tmpfs");
    ASSERT_TRUE(iso.ok());
    // Kept whole, so that even a single line added on the way and left behind, such as a forbid,
    // makes the comparison fail.
    const std::string before = ReadFile(SZF_SHARE_CONF);
    Fields moved{"data", "", "/volume2/data"};
    Fields encrypted{"data", "", "/volume1/data"};
    encrypted.status = KIVO_SHARE_STATUS_ENCRYPTED;
    // One record changes only the volume, the other only the status at the same path; both meet
    // the same refusal.
    for (const Fields* f : {&moved, &encrypted}) {
        KIVOSHARE rec = f->Record();
        EXPECT_EQ(KIVOShareSet("data", &rec, nullptr), -1) << f->path;
        EXPECT_EQ(KVLIBCErrGet(), ERR_NOT_SHARE_PATH) << f->path;
        EXPECT_EQ(ReadFile(SZF_SHARE_CONF), before) << f->path;
        EXPECT_EQ(ReadFile("/volume1/data/f.txt"), "kept");
    }
    EXPECT_FALSE(FileExists("/volume2/data"));
}

TEST_F(ShareSet, NameTooLongForEncryptionStopsBeforeAnyChange)
{
    // The two names lie on either side of the limit: 143 bytes are accepted, 144 are one too many.
    // Both are in a subfolder, so the search has to go below the top of the share.
    WriteFile("/volume1/data/sub/" + std::string(143, 'k'), "x");
    WriteFile("/volume1/data/sub/" + std::string(144, 'n'), "x");
    RemoveAll("/var/log/kivosys.log");
    // The text the exported event is made from; @1 is where the path of the file goes.
    WriteFile("/usr/kivo/kivosdk/texts/enu/events", "[11800000]\n11800D15=Name too long: @1\n");
    const std::string before = ReadFile(SZF_SHARE_CONF);
    Fields f{"data", "", "/volume1/data"};
    f.status = KIVO_SHARE_STATUS_ENCRYPTED;
    KIVOSHARE rec = f.Record();
    EXPECT_EQ(KIVOShareSet("data", &rec, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_PATH_TOO_LONG);
    EXPECT_EQ(ReadFile(SZF_SHARE_CONF), before);
    EXPECT_TRUE(FileExists("/volume1/data/sub/" + std::string(144, 'n')));
    // No second folder beside the share either: the names are checked before any work on the data
    // begins.
    EXPECT_FALSE(FileExists("/volume1/data_bkp"));
    // One event, for the file, with its whole path; the 143-byte name is none.
    ASSERT_EQ(KIVOLogExport(KIVO_LOG_CLASS_SYSTEM, "/tmp/enc.export", "enu"), 0);
    const std::string events = ReadFile("/tmp/enc.export");
    EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), 1) << events;
    EXPECT_NE(events.find("/volume1/data/sub/" + std::string(144, 'n')), std::string::npos) << events;
}

}  // namespace
}  // namespace kivo::test
