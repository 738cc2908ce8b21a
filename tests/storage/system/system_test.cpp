/*
 * Checks what the system queries report about byte order, data alignment, platform name, patch
 * files and memory. Several tests walk a table of cases, write small files under /tmp for each row
 * and compare the result. Byte order and alignment are looked up the same way: the file in a given
 * root comes first, then the platform name, and with neither a root nor a platform the running
 * system is asked. The memory tests bind their own text over /proc/meminfo instead.
 */
#include <bit>
#include <cstring>
#include <gtest/gtest.h>

#include "devroot.h"
#include "kivo_system.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// A migrated system's root with its .system_info files.
void SystemInfo(const std::string& root, const char* endian, const char* align)
{
    // Cleared for each call, so that a file of the row before cannot decide the next one.
    RemoveAll(root);
    if (endian)
        WriteFile(root + "/.system_info/endian", endian);
    if (align)
        WriteFile(root + "/.system_info/pgsql_alignment", align);
    // Without either file the root still has to exist, so that the cases test a missing file and
    // not a missing root.
    if (!endian && !align)
        WriteFile(root + "/.keep", "");
}

TEST(SystemEndian, RootFileThenPlatformTable)
{
    // A result of 1 is big endian, 2 little, -1 unknown. A known word in the file beats the
    // platform: little with powerpc gives 2, while powerpc alone gives 1. Any other word falls
    // back to the platform; Big with x86 gives 2, so upper case is not accepted.
    const struct {
        const char* file;    // content of .system_info/endian, NULL for none
        const char* platform;
        int result;
    } cases[] = {
        {"little\n", "powerpc", 2}, {"big\n", "88f6281", 1},   {"big", nullptr, 1},
        {nullptr, "powerpc", 1},    {nullptr, "ppc853x", 1},    {nullptr, "88f6282", 2},
        {nullptr, nullptr, -1},     {"", "ppc", 1},             {"middle\n", nullptr, -1},
        {"Big\n", "x86", 2},
    };
    for (const auto& c : cases) {
        SystemInfo("/tmp/sysroot", c.file, nullptr);
        EXPECT_EQ(KIVOSystemEndianGet("/tmp/sysroot", c.platform), c.result)
            << (c.file ? c.file : "no file") << " / " << (c.platform ? c.platform : "no platform");
    }
    // The rows above have already logged both messages, so without clearing, the searches could
    // pass on old lines.
    ClearSyslog();
    SystemInfo("/tmp/sysroot", nullptr, nullptr);
    KIVOSystemEndianGet("/tmp/sysroot", nullptr);
    EXPECT_TRUE(SyslogContains("[/tmp/sysroot/.system_info/endian] doesn't exist, check model name for endian"));
    SystemInfo("/tmp/sysroot", "middle\n", nullptr);
    KIVOSystemEndianGet("/tmp/sysroot", nullptr);
    // The word is logged without the line break that the file has after it.
    EXPECT_TRUE(SyslogContains("unknown endian word [middle]"));
}

TEST(SystemEndian, PlatformAloneAndTheRunningSystem)
{
    EXPECT_EQ(KIVOSystemEndianGet(nullptr, "powerpc"), 1);
    EXPECT_EQ(KIVOSystemEndianGet(nullptr, "ppc824x"), 1);
    EXPECT_EQ(KIVOSystemEndianGet(nullptr, "88f6180"), 2);
    // The running system's order is the build target's, told by the bytes of a word.
    const unsigned int word = 1;
    unsigned char first;
    std::memcpy(&first, &word, 1);
    // On a big-endian machine the 1 sits in the last byte, so the first is 0 and the answer 1; on
    // a little-endian one the first byte is 1 and the answer 2.
    EXPECT_EQ(KIVOSystemEndianGet(nullptr, nullptr), first == 0 ? 1 : 2);
}

TEST(SystemAlign, RootFilePlatformTableAndTheDatabaseTool)
{
    // Here the result is the alignment itself. A number in the file wins, so 4 stands even with
    // powerpc. Text that is no number falls back to the platform, and without a platform the
    // result is -1.
    const struct {
        const char* file;
        const char* platform;
        int result;
    } cases[] = {
        {"4\n", "powerpc", 4}, {"8", nullptr, 8},        {nullptr, "88f6282", 8}, {nullptr, "88f6281", 8},
        {nullptr, "ppc", 8},   {nullptr, "armada", 4},   {nullptr, nullptr, -1},  {"x\n", "evansport", 4},
        {"x\n", nullptr, -1},
    };
    for (const auto& c : cases) {
        SystemInfo("/tmp/sysroot", nullptr, c.file);
        EXPECT_EQ(KIVOSystemMaxAlignGet("/tmp/sysroot", c.platform), c.result)
            << (c.file ? c.file : "no file") << " / " << (c.platform ? c.platform : "no platform");
    }
    // The fake tool notes its arguments, prints 8 and then a second line, which the reader has to
    // ignore.
    InstallFake("/usr/kivo/pgsql/bin/pg_controldata", "echo \"$@\" >> /tmp/fake.pg_controldata.args\necho 8\necho more");
    // The script appends to this file, so arguments from an earlier run would spoil the comparison
    // below.
    RemoveAll("/tmp/fake.pg_controldata.args");
    EXPECT_EQ(KIVOSystemMaxAlignGet(nullptr, nullptr), 8);
    EXPECT_EQ(ReadFakeArgs("pg_controldata"), std::vector<std::string>{"--dump-alignment"});
    // A tool that fails and, further down, one that is not there both give -1 instead of a guessed
    // alignment.
    InstallFake("/usr/kivo/pgsql/bin/pg_controldata", "exit 1");
    EXPECT_EQ(KIVOSystemMaxAlignGet(nullptr, nullptr), -1);
    RemoveAll("/usr/kivo/pgsql/bin/pg_controldata");
    EXPECT_EQ(KIVOSystemMaxAlignGet(nullptr, nullptr), -1);
}

TEST(SystemPlatform, MiddleWordOfTheModelIdentifier)
{
    // The platform is the text between the first and the second underscore. Two underscores in a
    // row give an empty word and still succeed, but with fewer than two underscores the call
    // fails.
    const struct {
        const char* unique;
        int result;
        const char* platform;
    } cases[] = {
        {"kivotera_powerpc_n4p", 0, "powerpc"}, {"kivotera_88f6281_n1b_extra", 0, "88f6281"},
        {"kivotera__n1b", 0, ""},               {"kivotera_powerpc", -1, nullptr},
        {"kivotera", -1, nullptr},
    };
    for (const auto& c : cases) {
        WriteFile("/tmp/VERSION.sys", std::string("unique=\"") + c.unique + "\"\n");
        char buf[32] = "unchanged";
        EXPECT_EQ(KIVOSystemPlatformGet("/tmp/VERSION.sys", buf, sizeof buf), c.result) << c.unique;
        // Rows that fail check the return value only and say nothing about what the buffer then
        // holds.
        if (c.platform) {
            EXPECT_STREQ(buf, c.platform);
        }
    }
    WriteFile("/tmp/VERSION.sys", "unique=\"kivotera_powerpc_n4p\"\n");
    // Four bytes hold three letters and the NUL, so powerpc is cut to pow, and that counts as
    // success.
    char small[4];
    EXPECT_EQ(KIVOSystemPlatformGet("/tmp/VERSION.sys", small, sizeof small), 0);
    EXPECT_STREQ(small, "pow");
    WriteFile("/tmp/VERSION.sys", "other=1\n");
    char buf[32];
    EXPECT_EQ(KIVOSystemPlatformGet("/tmp/VERSION.sys", buf, sizeof buf), -1);
    EXPECT_EQ(KIVOSystemPlatformGet(nullptr, buf, sizeof buf), -1);
    EXPECT_EQ(KIVOSystemPlatformGet("/tmp/VERSION.sys", buf, 0), -1);
}

TEST(SystemPatchFiles, FixedSlots)
{
    char all[256];
    int count = 0;
    ASSERT_EQ(KIVOSystemPatchFileGet(all, sizeof all, &count), 0);
    EXPECT_EQ(count, 4);
    // Each name has a slot of 64 bytes, so the four begin at 0, 64, 128 and 192 and fill the 256
    // bytes exactly.
    EXPECT_STREQ(all, "zImage");
    EXPECT_STREQ(all + 64, "rd.bin");
    EXPECT_STREQ(all + 128, "updater");
    EXPECT_STREQ(all + 192, "VERSION");

    // One byte longer than the size passed on, to catch a write past the end. The 100 bytes hold
    // the first slot and 36 bytes of the second, yet the count stays 4.
    char part[101];
    std::memset(part, 'Z', sizeof part);
    // Reset so that the 4 of the first call cannot pass for the answer of the second.
    count = 0;
    ASSERT_EQ(KIVOSystemPatchFileGet(part, 100, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::memcmp(part, all, 100), 0);
    EXPECT_EQ(part[100], 'Z');  // nothing past the given size
    EXPECT_EQ(KIVOSystemPatchFileGet(nullptr, 10, &count), -1);
    EXPECT_EQ(KIVOSystemPatchFileGet(part, 0, &count), -1);
    EXPECT_EQ(KIVOSystemPatchFileGet(part, 10, nullptr), -1);
}

TEST(SystemMemInfo, ValuesByKey)
{
    // Today's layout: MemAvailable stands between MemFree and Buffers.
    ProcFileBind meminfo("/proc/meminfo",
                         "MemTotal:        2048000 kB\n"
                         "MemFree:          512000 kB\n"
                         "MemAvailable:    1024000 kB\n"
                         "Buffers:           64000 kB\n"
                         "Cached:           256000 kB\n"
                         "SwapCached:          100 kB\n");
    ASSERT_TRUE(meminfo.ok());
    SYSTEM_MEM_INFO info = {1, 2, 3, 4};
    ASSERT_EQ(KIVOSystemMemInfoGet(&info), 0);
    EXPECT_EQ(info.ulTotal, 2048000UL);
    EXPECT_EQ(info.ulFree, 512000UL);
    EXPECT_EQ(info.ulBuffer, 64000UL);
    // The value comes from the Cached line; a search for that text anywhere would also match
    // SwapCached with its 100.
    EXPECT_EQ(info.ulCached, 256000UL);
    EXPECT_EQ(KIVOSystemMemInfoGet(nullptr), -1);
}

TEST(SystemMemInfo, MissingKeysLeaveTheirFields)
{
    ProcFileBind meminfo("/proc/meminfo", "MemTotal: 100 kB\nSwapCached: 7 kB\n");
    ASSERT_TRUE(meminfo.ok());
    SYSTEM_MEM_INFO info = {1, 2, 3, 4};
    ASSERT_EQ(KIVOSystemMemInfoGet(&info), 0);
    EXPECT_EQ(info.ulTotal, 100UL);
    // Fields whose key is missing keep the 2, 3 and 4 they started with, and the call still
    // succeeds. SwapCached must not fill ulCached with 7.
    EXPECT_EQ(info.ulFree, 2UL);
    EXPECT_EQ(info.ulBuffer, 3UL);
    EXPECT_EQ(info.ulCached, 4UL);
}

}  // namespace
