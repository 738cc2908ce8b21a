/*
 * Drives the updater's progress, message and log writers against their real paths and compares the
 * bytes left on disk, the return codes and the kind of file found there. The simpler tests pin the
 * record format, the flock refusal, the dated log lines and the size limit of the log. The last
 * two lay links, pipes, folders and foreign files at those paths first and check what the writers
 * leave behind. The tests share the fixed paths, and some change owners to uid 1000 and expect uid
 * 0 afterwards, so they have to run as root.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devroot.h"
#include "progress/progress.h"

using kivo::test::ReadFile;
using kivo::test::WriteFile;

class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The results are ignored because an absent file is fine. The message file is not removed
        // here, so a test that reads it must not count on an earlier state.
        unlink(SZF_UPDT_PROGRESS);
        unlink(SZF_UPDT_LOG);
    }
};

TEST_F(Progress, RecordFormatAndOverwriteAtOffsetZero)
{
    // The rows depend on their order, since they write to one file in turn. "P:100:" with six
    // blanks makes 12 bytes; "C:0:" with six blanks is only 10, so the file still reads 12 bytes
    // after it.
    struct Case {
        char stage;
        int value;
        const char* fileAfter;
    } cases[] = {
        {'A', 0, "A:0:      "},
        {'P', 100, "P:100:      "},
        // Never truncated: the two last blanks of the longer record remain.
        {'C', 0, "C:0:        "},
        {'P', -20, "P:-20:      "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UPDTSetProgress(c.stage, c.value), 0);
        EXPECT_EQ(ReadFile(SZF_UPDT_PROGRESS), c.fileAfter) << c.stage << c.value;
    }
}

TEST_F(Progress, LockHeldByReaderLosesTheRecord)
{
    // This write creates the file; the open below has no O_CREAT and would fail without it.
    ASSERT_EQ(UPDTSetProgress('A', 10), 0);
    // flock locks belong to the open file description: a second open competes.
    int fd = open(SZF_UPDT_PROGRESS, O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // A held lock gives -2, both directly and through UPDTSetProgress, and so differs from the -1
    // of a file that cannot be opened.
    EXPECT_EQ(UPDTWriteStatusFile(SZF_UPDT_PROGRESS, "P:0:      ", 0), -2);
    EXPECT_EQ(UPDTSetProgress('P', 0), -2);
    EXPECT_EQ(ReadFile(SZF_UPDT_PROGRESS), "A:10:      ");
    // Closing the only descriptor of that open drops its lock, so the next write gets through.
    close(fd);
    EXPECT_EQ(UPDTSetProgress('P', 0), 0);
}

TEST_F(Progress, WriteStatusFileFailures)
{
    EXPECT_EQ(UPDTWriteStatusFile("/no/such/dir/progress", "x", 1), -1);
    EXPECT_EQ(UPDTSetMessage("extramsg", "hello"), 0);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(ReadFile(SZF_UPDT_MESSAGE).rfind("extramsg=\"hello\"", 0), 0u);
}

TEST_F(Progress, UpdateLogLinesAreDated)
{
    UPDTAppendUpdateLog("Start of the update...");
    UPDTAppendUpdateLog("100% done");
    UPDTAppendUpdateLog(nullptr);
    // The percent sign in "100% done" must arrive as plain text, not be taken as a format.
    const std::string log = ReadFile(SZF_UPDT_LOG);
    // The line breaks inside the raw string are part of the pattern. As regex_match must cover the
    // whole log, a line added for the null pointer would fail it.
    const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\tStart of the update\.\.\.
\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\t100% done
)");
    EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST_F(Progress, UpdateLogEmptiedOnlyAboveTenThousandBytes)
{
    // The limit itself is still allowed: 10000 bytes stay, 10001 are emptied.
    WriteFile(SZF_UPDT_LOG, std::string(10000, 'x'));
    UPDTTruncateUpdateLog();
    EXPECT_EQ(ReadFile(SZF_UPDT_LOG).size(), 10000u);
    WriteFile(SZF_UPDT_LOG, std::string(10001, 'x'));
    UPDTTruncateUpdateLog();
    EXPECT_EQ(ReadFile(SZF_UPDT_LOG), "");
    unlink(SZF_UPDT_LOG);
    UPDTTruncateUpdateLog();  // an absent log stays absent
    EXPECT_FALSE(kivo::test::FileExists(SZF_UPDT_LOG));
}

// "/tmp" is every user's: whatever someone laid at one of the updater's paths
// is removed and the file made anew, and nothing it points at is touched.
TEST_F(Progress, PlantedPathsAreReplacedNeverFollowed)
{
    const std::string secret = "/etc/secret";
    // At 30025 bytes the text is over the log's limit of 10000, so a cut that followed a link
    // would show as a changed secret.
    const std::string secretText = "root:$6$hash:19000::::::\n" + std::string(30000, '#');
    struct Plant {
        const char* what;
        // The lambdas capture nothing, which lets them convert to plain function pointers. An
        // ASSERT inside one leaves only that lambda, not the test.
        void (*lay)(const char* path);
    } plants[] = {
        {"link", [](const char* p) { ASSERT_EQ(symlink("/etc/secret", p), 0); }},
        {"dangling link", [](const char* p) { ASSERT_EQ(symlink("/etc/secret-new", p), 0); }},
        {"second name", [](const char* p) { ASSERT_EQ(link("/etc/secret", p), 0); }},
        {"file of another user",
         [](const char* p) {
             // Also over the log's limit, so the log cut has a reason to act on this file.
             WriteFile(p, std::string(20000, 'u'));
             ASSERT_EQ(chown(p, 1000, 1000), 0);
         }},
        {"fifo", [](const char* p) { ASSERT_EQ(mkfifo(p, 0666), 0); }},
        {"folder", [](const char* p) { ASSERT_EQ(mkdir(p, 0777), 0); }},
        {"folder holding a file",
         [](const char* p) {
             WriteFile(std::string(p) + "/keep", "theirs");
             ASSERT_EQ(chown(p, 1000, 1000), 0);
         }},
    };
    struct Writer {
        const char* path;
        void (*write)();
        const char* ending;  // what the file ends with afterwards ("" for the log cut)
    } writers[] = {
        {SZF_UPDT_PROGRESS, [] { UPDTSetProgress('P', 20); }, "P:20:      "},
        {SZF_UPDT_MESSAGE, [] { UPDTSetExtraMessage("hello"); }, "extramsg=\"hello\"\n"},
        {SZF_UPDT_LOG, [] { UPDTAppendUpdateLog("a line"); }, "\ta line\n"},
        {SZF_UPDT_LOG, [] { UPDTTruncateUpdateLog(); }, ""},
    };
    for (const auto& w : writers) {
        for (const auto& p : plants) {
            SCOPED_TRACE(std::string(w.path) + ", " + p.what);
            // Written afresh in each of the 28 rounds (four writers, seven plants), so damage in
            // one round cannot hide or cause a failure in the next.
            WriteFile(secret, secretText, 0600);
            kivo::test::RemoveAll("/etc/secret-new");
            kivo::test::RemoveAll(w.path);
            // Folders set aside in earlier rounds must go, or the cat further down would join
            // several "theirs" into one text.
            kivo::test::Run(std::string("rm -rf ") + w.path + ".aside.*");
            p.lay(w.path);
            w.write();
            EXPECT_EQ(ReadFile(secret), secretText);
            EXPECT_FALSE(kivo::test::FileExists("/etc/secret-new"));
            struct stat st;
            if (*w.ending == '\0') {
                // Nothing of size to cut: the planted thing is gone at most.
                if (lstat(w.path, &st) == 0) {
                    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1);
                }
                continue;
            }
            // lstat looks at the path itself; stat would report a surviving link as the regular
            // file behind it.
            ASSERT_EQ(lstat(w.path, &st), 0);
            ASSERT_TRUE(S_ISREG(st.st_mode));  // never read what may block
            EXPECT_EQ(st.st_uid, 0u);
            // A count of 2 would mean the path is still a second name of the secret file.
            EXPECT_EQ(st.st_nlink, 1u);
            const std::string now = ReadFile(w.path);
            // The size is compared first because the subtraction is unsigned and would wrap for a
            // file shorter than the ending.
            EXPECT_TRUE(now.size() >= strlen(w.ending) &&
                        now.compare(now.size() - strlen(w.ending), std::string::npos, w.ending) == 0)
                << now.substr(0, 80);
            EXPECT_EQ(now.find("uuu"), std::string::npos) << "another user's file was kept";
            EXPECT_EQ(now.find("root:$6$"), std::string::npos) << "the linked file was copied";
            if (std::string(p.what) == "folder holding a file") {
                EXPECT_EQ(kivo::test::RunText(std::string("cat ") + w.path + ".aside.*/keep"), "theirs")
                    << "the folder is set aside whole";
            }
        }
    }
    kivo::test::RemoveAll(secret);
}

// The names a folder in the way is set aside under cannot be laid ahead: with
// every name drawn from the run's pid already taken, the writers still put
// the folder aside whole and write their records.
TEST_F(Progress, FolderInTheWayGoesAsideWhateverNamesAreLaidAhead)
{
    struct Writer {
        const char* path;
        void (*write)();
        const char* ending;
    } writers[] = {
        {SZF_UPDT_PROGRESS, [] { UPDTSetProgress('P', 30); }, "P:30:      "},
        {SZF_UPDT_MESSAGE, [] { UPDTSetExtraMessage("hi"); }, "extramsg=\"hi\"\n"},
        {SZF_UPDT_LOG, [] { UPDTAppendUpdateLog("one line"); }, "\tone line\n"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.path);
        kivo::test::RemoveAll(w.path);
        kivo::test::Run(std::string("rm -rf ") + w.path + ".aside.*");
        WriteFile(std::string(w.path) + "/keep", "theirs");
        ASSERT_EQ(chown(w.path, 1000, 1000), 0);
        // The names are laid in the same process that then writes, so getpid() gives both the same
        // pid.
        const int rc = kivo::test::InChild([&w] {
            for (int n = 0; n < 64; ++n) {
                const std::string aside =
                    std::string(w.path) + ".aside." + std::to_string(getpid()) + "." + std::to_string(n);
                // The file inside is called "laid", not "keep", so the glob below finds only the
                // folder that was really moved.
                WriteFile(aside + "/laid", "ahead");
            }
            w.write();
            return 0;
        });
        ASSERT_EQ(rc, 0);
        struct stat st;
        ASSERT_EQ(lstat(w.path, &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode));
        const std::string now = ReadFile(w.path);
        EXPECT_TRUE(now.size() >= strlen(w.ending) &&
                    now.compare(now.size() - strlen(w.ending), std::string::npos, w.ending) == 0)
            << now.substr(0, 80);
        EXPECT_EQ(kivo::test::RunText(std::string("cat ") + w.path + ".aside.*/keep"), "theirs");
        kivo::test::Run(std::string("rm -rf ") + w.path + ".aside.*");
    }
}
