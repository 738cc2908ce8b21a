/*
 * Checks the library's last-error record and its append-only error log. The record outlives the
 * call that set it, so a case that expects no error zeroes it first with KVLIBCErrSet(0, nullptr,
 * 0). The logs sit at fixed paths under /tmp, which a case clears or expects to be absent before
 * it writes. The last case confirms that the run is inside the simulated device root.
 */
#include <gtest/gtest.h>

#include "devroot.h"
#include "kvlib_error.h"

using kivo::test::ReadFile;

TEST(ErrorState, KeepsLastFailureAndIgnoresSuccess)
{
    EXPECT_EQ(KVLIBCErrSet(ERR_OPEN_FAILED, "a.c", 10), ERR_OPEN_FAILED);
    EXPECT_EQ(KVLIBCErrSet(ERR_BAD_PARAMETERS, "b.c", 20), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCErrLogClear("/tmp/err-ok.log"), 0);  // a success changes nothing
    // The literals 0x0D00 and 0x6C00 pin the numeric codes, so renumbering the constants fails
    // here.
    EXPECT_EQ(KVLIBCErrGet(), 0x0D00);
    EXPECT_STREQ(KVLIBCErrGetFile(), "b.c");
    EXPECT_EQ(KVLIBCErrGetLine(), 20);
    EXPECT_EQ(KVLIBCErrSet(0, "c.c", 1), 0);
    KVLIBCErrSetCode(ERR_IO);
    EXPECT_EQ(KVLIBCErrGet(), 0x6C00);
    EXPECT_EQ(KVLIBCErrGetFile(), nullptr);
    EXPECT_EQ(KVLIBCErrGetLine(), 0);
}

TEST(ErrorState, MacroRecordsCallersFileAndLine)
{
    // Must stay directly above the macro, as __LINE__ + 1 names the next line.
    const int line = __LINE__ + 1;
    KVLIBC_ERR_SET(ERR_NOT_FOUND);
    EXPECT_STREQ(KVLIBCErrGetFile(), "error_test.cpp");
    EXPECT_EQ(KVLIBCErrGetLine(), line);
}

TEST(ErrorState, CodesAreMultiplesOf0x100)
{
    for (int code : {ERR_BUFFER_TOO_SMALL, ERR_OUT_OF_MEMORY, ERR_OPEN_FAILED, ERR_BAD_PARAMETERS,
                     ERR_NOT_FOUND, ERR_TIMED_OUT, ERR_CONVERSION, ERR_DB_CURSOR_END})
        EXPECT_EQ(code % 0x100, 0) << code;
}

TEST(ErrLog, AppendsLiterallyWithNewline)
{
    const char* f = "/tmp/err-append.log";
    ASSERT_EQ(KVLIBCErrLogClear(f), 0);
    EXPECT_EQ(KVLIBCErrLogSet(f, "100%s done"), 0);
    EXPECT_EQ(KVLIBCErrLogSet(f, "second"), 0);
    // The %s survives, so the message is not used as a format.
    EXPECT_EQ(ReadFile(f), "100%s done\nsecond\n");
}

TEST(ErrLog, Failures)
{
    EXPECT_EQ(KVLIBCErrLogSet(nullptr, "x"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(KVLIBCErrLogSet("/tmp", nullptr), -1);
    EXPECT_EQ(KVLIBCErrLogSet("/no/such/dir/log", "x"), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_OPEN_FAILED);
    // Clearing reports nothing for what it cannot open.
    KVLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(KVLIBCErrLogClear(nullptr), 0);
    EXPECT_EQ(KVLIBCErrLogClear("/no/such/dir/log"), 0);
    EXPECT_EQ(KVLIBCErrGet(), 0);
}

TEST(ErrLog, ClearCreatesMissingFileEmpty)
{
    const char* f = "/tmp/err-new.log";
    ASSERT_FALSE(kivo::test::FileExists(f));
    EXPECT_EQ(KVLIBCErrLogClear(f), 0);
    EXPECT_TRUE(kivo::test::FileExists(f));
    EXPECT_EQ(ReadFile(f), "");
}

TEST(DeviceRoot, TestsRunInsideOne)
{
    EXPECT_TRUE(kivo::test::FileExists("/.devsim/inside"));
    EXPECT_FALSE(kivo::test::FileExists("/work"));
    std::string out;
    EXPECT_EQ(kivo::test::Run("echo hi", &out), 0);
    EXPECT_EQ(out, "hi\n");
}
