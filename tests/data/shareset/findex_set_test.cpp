// A share's file-index database made with the real sqlite3 and removed with
// its journal and queue.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "devroot.h"
#include "kivo_index.h"
#include "kivo_share_set.h"
#include "kvlib_error.h"
#include "share_fixture.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {
namespace {

// Both files lie in the share's index folder below @eaDir, beside the share and not inside it. The
// tests check them on disk instead of asking the library.
constexpr const char* kDb = "/volume1/@eaDir/docs/KIVO@.fileindexdb";
constexpr const char* kQueue = "/volume1/@eaDir/docs/KIVO@file_index_queue";

class FindexSet : public ShareTest {
protected:
    // One tmpfs serves the whole suite, and SetUp empties it between tests. FindexSetOn calls this
    // again and inherits the teardown, so each suite gets a mount of its own through the same
    // pointer.
    static void SetUpTestSuite() { vol = new MountedPseudo("/volume1", "tmpfs"); }
    static void TearDownTestSuite() { delete vol; }
    void SetUp() override
    {
        ShareTest::SetUp();
        ASSERT_TRUE(vol->ok());
        // The glob matches @eaDir too, so no index from an earlier test remains. Run is qualified
        // because testing::Test has a member of that name.
        kivo::test::Run("rm -rf /volume1/*; mkdir -p /volume1/docs /volumeUSB1/usbshare1");
        WriteConf(std::string(kGlobal) + ShareSection("docs", "/volume1/docs", "\tfileindex=yes\n") +
                  ShareSection("usbphotos", "/volumeUSB1/usbshare1"));
        // The wrapper hands its arguments on unchanged to the system's sqlite3, so the library's
        // call makes a real database that the tests can query.
        InstallFake("/usr/kivo/bin/sqlite3", "exec /usr/bin/sqlite3 \"$@\"");
        WriteFile("/usr/kivo/etc.defaults/fileindex.sql", "CREATE TABLE files(path TEXT PRIMARY KEY, size INTEGER);\n");
        InstallAclToolFake();
        // Comes last, so no code set during the preparation remains; RefusedCases starts by
        // expecting 0.
        KVLIBCErrSet(0, nullptr, 0);
    }
    static MountedPseudo* vol;
};
MountedPseudo* FindexSet::vol;

// First, while this process has read no switch.
TEST_F(FindexSet, NoFileIndexOnTheModel)
{
    // The child reports 0 only if the call fails with the expected code. Whatever it remembers
    // about the model's switch ends with it, so the tests that turn the switch on start fresh.
    EXPECT_EQ(InChild([] {
                  return KIVOShareFindexSet(SHARE_FINDEX_CREATE, "docs") == -1 &&
                                 KVLIBCErrGet() == ERR_FINDEX_UNSUPPORTED
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_FALSE(FileExists(kDb));
}

class FindexSetOn : public FindexSet {
protected:
    // Hides the base function, so it must call it to get the volume mounted. The switch is added
    // before the first test of this suite runs.
    static void SetUpTestSuite()
    {
        FindexSet::SetUpTestSuite();
        WriteFile("/etc.defaults/kivoinfo.conf", ReadFile("/etc.defaults/kivoinfo.conf") + "supportfileindex=\"yes\"\n");
    }
};

TEST_F(FindexSetOn, CreatedWithTheSchemaAndQueuedForARebuild)
{
    // A file where the index folder belongs is replaced by the folder.
    WriteFile("/volume1/@eaDir/docs", "in the way");
    ASSERT_EQ(KIVOShareFindexSet(SHARE_FINDEX_CREATE, "docs"), 0);
    struct stat st;
    ASSERT_EQ(::stat(kDb, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(RunText(std::string("/usr/bin/sqlite3 ") + kDb + " .tables"), "files");
    EXPECT_EQ(ReadFile(kQueue), "R:\n");

    // Created again: a fresh database, not the old one with its rows.
    MustRun(std::string("/usr/bin/sqlite3 ") + kDb + " \"INSERT INTO files VALUES('a', 1)\"");
    ASSERT_EQ(KIVOShareFindexSet(SHARE_FINDEX_CREATE, "docs"), 0);
    EXPECT_EQ(RunText(std::string("/usr/bin/sqlite3 ") + kDb + " \"SELECT count(*) FROM files\""), "0");
}

TEST_F(FindexSetOn, RemovedWithJournalAndQueue)
{
    // Any content will do, since removing works on the files and needs no valid database. The
    // queue's temporary file must go as well.
    for (const std::string& f : {std::string(kDb), std::string(kDb) + "-journal", std::string(kQueue),
                                 std::string(kQueue) + ".tmp"})
        WriteFile(f, "x");
    ASSERT_EQ(KIVOShareFindexSet(SHARE_FINDEX_REMOVE, "docs"), 0);
    for (const std::string& f : {std::string(kDb), std::string(kDb) + "-journal", std::string(kQueue),
                                 std::string(kQueue) + ".tmp"})
        EXPECT_FALSE(FileExists(f)) << f;
}

TEST_F(FindexSetOn, RefusedCases)
{
    // This case has to stay first: it expects the cleared code to be untouched, and the calls
    // after it set one.
    EXPECT_EQ(KIVOShareFindexSet(SHARE_FINDEX_CREATE, "usbphotos"), -1);
    EXPECT_EQ(KVLIBCErrGet(), 0) << "an external share has no index, which is no error";
    EXPECT_EQ(KIVOShareFindexSet(SHARE_FINDEX_CREATE, "none"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_SHARE_NOT_FOUND);
    EXPECT_EQ(KIVOShareFindexSet(SHARE_FINDEX_CREATE, nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // Without the schema no empty database is left for the indexer.
    RemoveAll("/usr/kivo/etc.defaults/fileindex.sql");
    EXPECT_EQ(KIVOShareFindexSet(SHARE_FINDEX_CREATE, "docs"), -1);
    EXPECT_FALSE(FileExists(kDb));
}

}  // namespace
}  // namespace kivo::test
