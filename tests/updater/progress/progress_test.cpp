#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/file.h>
#include <unistd.h>

#include "devroot.h"
#include "progress/progress.h"

using kivo::test::ReadFile;
using kivo::test::WriteFile;

class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        unlink(SZF_UPDT_PROGRESS);
        unlink(SZF_UPDT_LOG);
    }
};

TEST_F(Progress, RecordFormatAndOverwriteAtOffsetZero)
{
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
    ASSERT_EQ(UPDTSetProgress('A', 10), 0);
    // flock locks belong to the open file description: a second open competes.
    int fd = open(SZF_UPDT_PROGRESS, O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(UPDTWriteStatusFile(SZF_UPDT_PROGRESS, "P:0:      ", 0), -2);
    EXPECT_EQ(UPDTSetProgress('P', 0), -2);
    EXPECT_EQ(ReadFile(SZF_UPDT_PROGRESS), "A:10:      ");
    close(fd);
    EXPECT_EQ(UPDTSetProgress('P', 0), 0);
}

TEST_F(Progress, WriteStatusFileFailures)
{
    EXPECT_EQ(UPDTWriteStatusFile("/no/such/dir/progress", "x", 1), -1);
    EXPECT_EQ(UPDTSetMessage("extramsg", "hello"), 0);
    EXPECT_EQ(ReadFile(SZF_UPDT_MESSAGE).rfind("extramsg=\"hello\"", 0), 0u);
}

TEST_F(Progress, UpdateLogLinesAreDated)
{
    UPDTAppendUpdateLog("Start of the update...");
    UPDTAppendUpdateLog("100% done");
    UPDTAppendUpdateLog(nullptr);
    const std::string log = ReadFile(SZF_UPDT_LOG);
    const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\tStart of the update\.\.\.
\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\t100% done
)");
    EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST_F(Progress, UpdateLogEmptiedOnlyAboveTenThousandBytes)
{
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
