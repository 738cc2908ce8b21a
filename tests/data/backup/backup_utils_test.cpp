/*
 * Tests the helpers around backup tasks: free share names, quoted shell commands, mapping folders
 * to shares, finding a server's address, making, measuring and removing folders, and telling the
 * s2s tools about share changes. A test first writes the state a helper reads, such as the share
 * configuration, /etc/hosts or a feature switch, then checks the return value together with files,
 * the syslog or the error code. External programs are replaced by fakes that append their
 * arguments to a file, which ReadFakeArgs reads back. Fixed paths under /tmp are used, so
 * leftovers are cleared before each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_backup.h"
#include "kivo_share.h"
#include "kvlib_error.h"
#include "kvlib_szlist.h"
#include "sdk/data/backup/internal.h"
#include "share_fixture.h"

namespace kivo::test {
namespace {

// Copies the items, so the result stays valid after the list is freed. A null list gives an empty
// vector.
std::vector<std::string> Items(PKVLIBSZLIST p)
{
    std::vector<std::string> v;
    for (int i = 0; p && i < p->nItem; ++i)
        v.emplace_back(KVLIBCSzListGet(p, i));
    return v;
}

class BackupUtils : public AccountsTest {
protected:
    static void WriteConf(const std::string& text)
    {
        // The cache goes first, so that the next lookup reads the new file and not the shares of
        // an earlier configuration.
        RemoveShareCache();
        WriteFile(SZF_SHARE_CONF, text);
    }
    void SetUp() override
    {
        AccountsTest::SetUp();
        RemoveAll("/tmp/backup");
        RemoveAll("/tmp/t");
        KVLIBCErrSet(0, nullptr, 0);
    }
};

// With photo, photo_1 and photo_2 taken, the first free number is 3. The caller owns the returned
// name and frees it.
TEST_F(BackupUtils, FreeShareNames)
{
    WriteConf(std::string(kGlobal) + ShareSection("photo", "/volume1/photo") +
              ShareSection("photo_1", "/volume1/photo_1") + ShareSection("photo_2", "/volume1/photo_2"));
    char* name = KIVOBkpGetFreeShareName("photo");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "photo_3");
    free(name);
    std::string conf = kGlobal;
    // Takes every number from 1 to 99, after which the search gives up with null. The bare name
    // photo is not offered either, although this configuration has no share of that name.
    for (int n = 1; n <= 99; ++n)
        conf += ShareSection("photo_" + std::to_string(n), "/volume1/p" + std::to_string(n));
    WriteConf(conf);
    EXPECT_EQ(KIVOBkpGetFreeShareName("photo"), nullptr);
    EXPECT_EQ(KIVOBkpGetFreeShareName(""), nullptr);
}

// Each %s becomes its argument in double quotes, with the characters that stay special inside them
// escaped by a backslash: the quote, the dollar sign, the backquote and the backslash. An empty or
// null argument adds nothing, not even a pair of quotes.
TEST_F(BackupUtils, ShellCommands)
{
    char buf[64];
    ASSERT_EQ(KIVOBkpFormatShellCmd(buf, sizeof buf, "cp %s %s", "a\"b", ""), 0);
    EXPECT_STREQ(buf, "cp \"a\\\"b\" ");
    ASSERT_EQ(KIVOBkpFormatShellCmd(buf, sizeof buf, "rm %s 100%%", "$x`y`\\z"), 0);
    EXPECT_STREQ(buf, "rm \"\\$x\\`y\\`\\\\z\" 100%");
    // The argument's semicolon ends up inside quotes, where the shell does not split on it; the
    // one from the format stays a separator.
    ASSERT_EQ(KIVOBkpFormatShellCmd(buf, sizeof buf, "%s;%s", "a;b", static_cast<const char*>(nullptr)), 0);
    EXPECT_STREQ(buf, "\"a;b\";");
    // Refused are a line feed or carriage return in the argument, a tab in the format, a
    // conversion other than %s and a percent sign at the very end.
    const struct {
        const char *format, *arg;
    } bad[] = {{"cp %s", "a\nb"}, {"cp\t%s", "a"}, {"cp %d", "a"}, {"cp %", "a"}, {"cp %s", "x\rb"}};
    for (const auto& b : bad)
        EXPECT_EQ(KIVOBkpFormatShellCmd(buf, sizeof buf, b.format, b.arg), -1) << b.format;
    // Too small: a terminated prefix, and a failure.
    char small[6];
    EXPECT_EQ(KIVOBkpFormatShellCmd(small, sizeof small, "echo %s", "long"), -1);
    // "echo " is five characters, which with the terminator fills the six bytes exactly.
    EXPECT_STREQ(small, "echo ");
    EXPECT_EQ(KIVOBkpFormatShellCmd(nullptr, 4, "x"), -1);
}

// The two helpers differ. The folder list is looked up in the configuration: Music/b finds music
// whatever its letter case, a share is listed once, and the encrypted docs appears as @docs@. The
// path list is only split as text, so docs stays plain and Music stands beside music.
TEST_F(BackupUtils, FolderAndPathListsToShares)
{
    WriteConf(std::string(kGlobal) + ShareSection("music", "/volume1/music") +
              ShareSection("docs", "/volume1/docs", "\tencryption=yes\n"));
    PKVLIBSZLIST shares = nullptr;
    PKVLIBSZLIST folders = KVLIBCSzListAlloc(512);
    for (const char* f : {"/music/a", "Music/b", "/docs"})
        KVLIBCSzListPush(&folders, f);
    ASSERT_EQ(KIVOBkpFolderListToShareList(folders, &shares), 0);
    EXPECT_EQ(Items(shares), (std::vector<std::string>{"music", "@docs@"}));
    EXPECT_EQ(KIVOBkpFolderListToShareList(folders, &shares), -1) << "the list must be NULL on entry";
    KVLIBCSzListFree(shares);

    // Freeing the list does not help the next call by itself: it insists on a null pointer on
    // entry.
    shares = nullptr;
    KVLIBCSzListPush(&folders, "/nosuch/x");
    EXPECT_EQ(KIVOBkpFolderListToShareList(folders, &shares), -1);
    EXPECT_NE(shares, nullptr) << "the caller frees what was made";
    KVLIBCSzListFree(shares);
    KVLIBCSzListFree(folders);

    // Unlike the folder call, this one adds to a list that the caller has already allocated.
    shares = KVLIBCSzListAlloc(512);
    // The empty entry between the two colons and the entry without a slash are dropped, and the
    // second path under /music adds nothing new.
    ASSERT_EQ(KIVOBkpPathListToShareList("/music/a:/docs/b/c::/music/d:noslash:/Music", &shares), 0);
    EXPECT_EQ(Items(shares), (std::vector<std::string>{"music", "docs", "Music"}));
    KVLIBCSzListFree(shares);
    EXPECT_EQ(KIVOBkpPathListToShareList(nullptr, &shares), -1);
}

TEST_F(BackupUtils, ServerResolve)
{
    // The fake answers for one address only, with the name NAS, and /etc/hosts supplies the other
    // name, so the results do not depend on a real network.
    InstallFake(KIVO_BKP_NMBLOOKUP_PATH,
                "echo \"$@\" >> /tmp/fake.nmblookup.args\n"
                "[ \"$2\" = 192.0.2.7 ] && printf 'Looking up status of 192.0.2.7\\n\\tNAS             <00> -   "
                "B <ACTIVE>\\n'\nexit 0");
    WriteFile("/etc/hosts", "127.0.0.1 localhost\n192.0.2.9 backupsrv\n");
    KIVONETADDR out[4] = {};
    out[0].family = 10;
    // The name asked for is in small letters and the reply in capitals, so the match ignores case.
    EXPECT_EQ(KIVOBkpServerResolve("nas", "192.0.2.7", out, 4), 1) << "the known address is still the name's";
    EXPECT_STREQ(out[0].szAddr, "192.0.2.7");
    EXPECT_EQ(out[0].family, 10) << "only the text is written";
    // Without a name there is nothing to check the known address against, so it is returned as it
    // is.
    EXPECT_EQ(KIVOBkpServerResolve("", "192.0.2.7", out, 4), 1);
    EXPECT_EQ(KIVOBkpServerResolve("backupsrv", "", out, 4), 1);
    EXPECT_STREQ(out[0].szAddr, "192.0.2.9");
    EXPECT_EQ(KIVOBkpServerResolve("backupsrv", "192.0.2.9", out, 4), 1) << "one of the name's addresses";
    EXPECT_STREQ(out[0].szAddr, "192.0.2.9");
    // The name moved: its new address wins over the stale one.
    EXPECT_EQ(KIVOBkpServerResolve("backupsrv", "192.0.2.50", out, 4), 1);
    EXPECT_STREQ(out[0].szAddr, "192.0.2.9");
    // Nothing to go by gives 0 results, and so does an array without room.
    EXPECT_EQ(KIVOBkpServerResolve(nullptr, nullptr, out, 4), 0);
    EXPECT_EQ(KIVOBkpServerResolve("x", "y", out, 0), 0);

    char name[64];
    EXPECT_EQ(KIVOBkpINmbLookupName("192.0.2.8", name, sizeof name), -1);
    // nmblookup would read a leading dash as an option. The loop over the recorded arguments shows
    // that the refusal comes before the program is started.
    EXPECT_EQ(KIVOBkpINmbLookupName("-d10", name, sizeof name), -1) << "no option from the input";
    const auto args = ReadFakeArgs("nmblookup");
    // Stops the test here if no call was recorded, as front() on an empty vector is undefined.
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.front(), "-A 192.0.2.7");
    for (const auto& a : args)
        EXPECT_EQ(a.find("-d10"), std::string::npos);
}

TEST_F(BackupUtils, ReindexAndEncryption)
{
    WriteConf(std::string(kGlobal) + ShareSection("media", "/volume1/media", "\tencryption=yes\n") +
              ShareSection("locked", "/volume1/locked", "\tencryption=show\n") +
              ShareSection("open", "/volume1/open"));
    // The answer has three values: 1 for an encrypted share, 0 for an open one, -1 for an unknown
    // one. A caller that treats it as a plain condition would take an unknown share for an
    // encrypted one.
    EXPECT_EQ(checkIsEncryptShare("media"), 1);
    EXPECT_EQ(checkIsEncryptShare("open"), 0);
    EXPECT_EQ(checkIsEncryptShare("none"), -1);
    // The name may come in its @name@ form, as the folder list helper produces it, and is matched
    // to the share inside the signs.
    EXPECT_EQ(KIVOBkpShareReindex("@media@"), 0);
    EXPECT_EQ(KIVOBkpShareReindex("locked"), 0) << "a locked share is left alone, and that is no failure";
    EXPECT_EQ(KIVOBkpShareReindex("@none@"), -1);
    EXPECT_EQ(KIVOBkpShareReindex(nullptr), -1);
}

// Preparing a folder creates every missing level and succeeds if the folder is already there.
// Removing takes the whole tree.
TEST_F(BackupUtils, FoldersPreparedAndRemoved)
{
    ASSERT_EQ(KIVOBkpPrepareDir("/tmp/t/a/b/c"), 0);
    struct stat st;
    ASSERT_EQ(stat("/tmp/t/a/b/c", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(KIVOBkpPrepareDir("/tmp/t/a/b/c"), 0);
    WriteFile("/tmp/t/file", "x");
    ClearSyslog();
    EXPECT_EQ(KIVOBkpPrepareDir("/tmp/t/file/sub"), -1);
    // The message names the level that stopped the walk, not the whole path asked for.
    EXPECT_TRUE(SyslogContains("[/tmp/t/file] is not directory"));
    ASSERT_EQ(symlink("/tmp/t/a", "/tmp/t/link"), 0);
    EXPECT_EQ(KIVOBkpPrepareDir("/tmp/t/link"), -1) << "a link is no folder";

    WriteFile("/tmp/outside/keep", "keep");
    WriteFile("/tmp/t/a/b/c/f", "f");
    // This link leads out of the tree. Removal has to delete the link itself without following it,
    // or the file kept outside would be lost.
    ASSERT_EQ(symlink("/tmp/outside", "/tmp/t/a/b/out"), 0);
    ASSERT_EQ(KIVOBkpRemoveDir("/tmp/t"), 0);
    EXPECT_FALSE(FileExists("/tmp/t"));
    EXPECT_EQ(ReadFile("/tmp/outside/keep"), "keep");
    EXPECT_EQ(KIVOBkpRemoveDir("/tmp/t"), 0) << "nothing there is no failure";
    EXPECT_EQ(KIVOBkpRemoveDir(nullptr), -1);
}

TEST_F(BackupUtils, ScratchFolderOfTheProcess)
{
    char* dir = KIVOBkpCreateTmpDir();
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(std::string(dir), "/tmp/backup/" + std::to_string(getpid()));
    struct stat st;
    // lstat does not follow links, so the mode checked is that of /tmp/backup itself. With 0755
    // only its owner can create entries in it.
    ASSERT_EQ(lstat("/tmp/backup", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    WriteFile(std::string(dir) + "/work", "w");
    // The path is copied first because dir is not used again once it has been handed to the remove
    // call.
    const std::string copy = dir;
    ASSERT_EQ(KIVOBkpRemoveTmpDir(dir), 0);
    EXPECT_FALSE(FileExists(copy));

    // Someone else's /tmp/backup is not used.
    ASSERT_EQ(chmod("/tmp/backup", 0777), 0);
    // The open mode alone is enough for the refusal, as the folder's owner has not changed.
    EXPECT_EQ(KIVOBkpCreateTmpDir(), nullptr);
    RemoveAll("/tmp/backup");
    ASSERT_EQ(mkdir("/tmp/elsewhere", 0755), 0);
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/backup"), 0);
    EXPECT_EQ(KIVOBkpCreateTmpDir(), nullptr);
    // The refusal has to come before anything is created, so the link's target must not have
    // gained a folder for this process.
    EXPECT_FALSE(FileExists("/tmp/elsewhere/" + std::to_string(getpid())));
    RemoveAll("/tmp/backup");
    RemoveAll("/tmp/elsewhere");
}

// The three regular files add 3 to the starting 1, and 100 + 23 + 0 bytes to the starting 5, which
// gives 4 and 128. The link, the pipe and the folders add to neither counter.
TEST_F(BackupUtils, FileNumberAndSize)
{
    WriteFile("/tmp/t/a", std::string(100, 'a'));
    WriteFile("/tmp/t/d/b", std::string(23, 'b'));
    WriteFile("/tmp/t/d/e/c", "");
    ASSERT_EQ(symlink("/etc/passwd", "/tmp/t/d/link"), 0);
    ASSERT_EQ(mkfifo("/tmp/t/fifo", 0600), 0);
    uint64_t files = 1, bytes = 5;
    ASSERT_EQ(KIVOBkpGetFileNumberAndSize("/tmp/t", &files, &bytes, nullptr), 0);
    EXPECT_EQ(files, 4u) << "added to what the counters held";
    EXPECT_EQ(bytes, 128u);
    files = bytes = 0;
    // The callback is asked about folders during the walk, and a result other than 0 makes the
    // whole call fail. This one objects to /tmp/t/d/e only.
    auto stopInE = [](const char* dir, uint64_t*, uint64_t*) { return std::string(dir).ends_with("/e") ? 1 : 0; };
    EXPECT_EQ(KIVOBkpGetFileNumberAndSize("/tmp/t", &files, &bytes, stopInE), -1);
    EXPECT_EQ(KIVOBkpGetFileNumberAndSize("/tmp/none", &files, &bytes, nullptr), -1);
}

TEST_F(BackupUtils, S2SFollowsShares)
{
    const char* tools[] = {"s2s_rmWatchedShare", "s2s_addWatchedShare", "s2s_syncShareRealtimeTask"};
    for (const char* t : tools) {
        InstallFake(std::string("/usr/kivo/bin/") + t, std::string("echo \"$@\" >> /tmp/fake.") + t + ".args");
        RemoveAll(std::string("/tmp/fake.") + t + ".args");
    }
    // Collects the recorded calls tool by tool in the order of the array, so the result does not
    // show in which order different tools ran. The records are then deleted, so that each use
    // returns only the calls made since the last one.
    auto Calls = [&] {
        std::vector<std::string> all;
        for (const char* t : tools)
            for (const auto& a : ReadFakeArgs(t))
                all.push_back(std::string(t) + " " + a);
        for (const char* t : tools)
            RemoveAll(std::string("/tmp/fake.") + t + ".args");
        return all;
    };
    Fields oldF{.name = "photo", .comment = "a", .path = "/volume1/photo"};
    Fields renamed = oldF, commented = oldF;
    renamed.name = "pics";
    renamed.path = "/volume1/pics";
    commented.comment = "b";
    KIVOSHARE o = oldF.Record(), r = renamed.Record(), c = commented.Record();

    WriteFile("/etc.defaults/kivoinfo.conf", "support_s2s=\"no\"\n");
    EXPECT_EQ(KIVOBackupS2SWatchedShareUpdate(&o, &r), 0);
    EXPECT_EQ(KIVOBackupS2SWatchedShareDelete(&o), 0);
    EXPECT_TRUE(Calls().empty()) << "no feature, no tools";

    WriteFile("/etc.defaults/kivoinfo.conf", "support_s2s=\"yes\"\n");
    ASSERT_EQ(KIVOBackupS2SWatchedShareUpdate(&o, &r), 0);
    // The remove tool gets the name, the folder, 1 if the share is encrypted, and a last figure
    // that is 0 when an add follows and 1 when the share is deleted. The add tool gets the old
    // name, the new name, the new folder and the encryption flag.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"s2s_rmWatchedShare photo /volume1/photo 0 0",
                                                 "s2s_addWatchedShare photo pics /volume1/pics 0"}));
    ASSERT_EQ(KIVOBackupS2SWatchedShareUpdate(&o, &c), 0);
    EXPECT_TRUE(Calls().empty()) << "a new comment changes nothing the tools watch";
    ASSERT_EQ(KIVOBackupS2SWatchedShareDelete(&o), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"s2s_rmWatchedShare photo /volume1/photo 0 1"}));

    // The tools take the name and the folder by their places: a record whose
    // name or folder would read as an option reaches no tool.
    Fields dashName = renamed, dashPath = renamed;
    dashName.name = "-rf";
    dashPath.path = "--all";
    KIVOSHARE dn = dashName.Record(), dp = dashPath.Record();
    // A leading dash is refused in the new name as well as in the old folder, and before the first
    // tool runs, so the old watch is not removed without its replacement being added.
    EXPECT_EQ(KIVOBackupS2SWatchedShareUpdate(&o, &dn), -1);
    EXPECT_EQ(KIVOBackupS2SWatchedShareUpdate(&dp, &r), -1);
    EXPECT_EQ(KIVOBackupS2SWatchedShareDelete(&dn), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_TRUE(Calls().empty());

    // An encrypted share is watched at its lower folder beside its folder.
    Fields enc = oldF;
    enc.status = KIVO_SHARE_STATUS_ENCRYPTED;
    Fields encAuto = enc, encRenamed = renamed, lower = oldF, noLower = enc;
    encAuto.status |= KIVO_SHARE_STATUS_AUTO_DECRYPT;
    encRenamed.status = KIVO_SHARE_STATUS_ENCRYPTED;
    lower.path = "/volume1/@photo@";
    noLower.path = "photo";
    KIVOSHARE e = enc.Record(), ea = encAuto.Record(), er = encRenamed.Record(), l = lower.Record(),
              nl = noLower.Record();
    // The record e has the folder /volume1/photo but is watched at /volume1/@photo@, the folder of
    // l. The two therefore compare equal in either order, while e and the open share o differ
    // despite the same folder text.
    EXPECT_EQ(KIVOBackupIS2SWatchPathCmp(&e, &l), 0);
    EXPECT_EQ(KIVOBackupIS2SWatchPathCmp(&l, &e), 0);
    EXPECT_NE(KIVOBackupIS2SWatchPathCmp(&e, &o), 0);
    // The records differ only in the auto-decrypt bit, so the watch stays and a single sync call
    // with the share's name is enough.
    ASSERT_EQ(KIVOBackupS2SWatchedShareUpdate(&e, &ea), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"s2s_syncShareRealtimeTask photo"})) << "only the auto mount changed";
    ASSERT_EQ(KIVOBackupS2SWatchedShareUpdate(&e, &er), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"s2s_rmWatchedShare photo /volume1/photo 1 0",
                                                 "s2s_addWatchedShare photo pics /volume1/pics 1"}));
    ASSERT_EQ(KIVOBackupS2SWatchedShareUpdate(&e, &o), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"s2s_rmWatchedShare photo /volume1/photo 1 0",
                                                 "s2s_addWatchedShare photo photo /volume1/photo 0"}))
        << "decrypted: now watched at its folder";
    // A lower folder that cannot be found counts as changed.
    ClearSyslog();
    // A folder without a slash has no lower folder to derive, so even a record compared with
    // itself gives -1. The update then removes and adds the watch again instead of skipping it.
    EXPECT_EQ(KIVOBackupIS2SWatchPathCmp(&nl, &nl), -1);
    EXPECT_TRUE(SyslogContains("get encpath [photo] failed."));
    ASSERT_EQ(KIVOBackupS2SWatchedShareUpdate(&nl, &nl), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"s2s_rmWatchedShare photo photo 1 0",
                                                 "s2s_addWatchedShare photo photo photo 1"}));

    // A missing tool is the feature missing.
    RemoveAll("/usr/kivo/bin/s2s_addWatchedShare");
    // Only the add tool is gone, yet the remove tool is not called either. A rename that ran just
    // the first half would leave the share unwatched.
    EXPECT_EQ(KIVOBackupS2SWatchedShareUpdate(&o, &r), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(KIVOBackupS2SWatchedShareUpdate(nullptr, &r), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
}  // namespace kivo::test
