/*
 * Checks the power schedule by comparing the raw text of its configuration file as well as by
 * reading items back, and checks board support through a model file and a file standing in for the
 * board device. A schedule item travels from the struct to one decimal number on a line under its
 * list's header, and back. The tests share fixed paths, so each one writes or removes the files it
 * depends on before calling the library.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_power.h"

using namespace kivo::test;

namespace {

const char* kSched = "/etc/power_sched.conf";

// Compares field by field, because a memcmp would also look at any padding bytes.
bool Same(const KIVOPOWERSCHEDITEM& a, const KIVOPOWERSCHEDITEM& b)
{
    return a.enabled == b.enabled && a.wdayMask == b.wdayMask && a.hour == b.hour &&
           a.minute == b.minute;
}

// The number is enabled<<24 | wdayMask<<16 | hour<<8 | minute. For {1, 0x7F, 23, 59} that is
// 16777216 + 8323072 + 5888 + 59 = 25106235; for {0, 0x01, 8, 30} it is 65536 + 2048 + 30 = 67614.
TEST(PowerSchedule, ItemsAreStoredAsOneNumberEach)
{
    RemoveAll(kSched);
    KIVOPOWERSCHEDITEM on[] = {{1, 0x7F, 23, 59}, {0, 0x01, 8, 30}};
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, 2, on), 2);
    EXPECT_EQ(ReadFile(kSched), "[Power On schedule]\n25106235\n67614\n[Power Off schedule]\n");
    KIVOPOWERSCHEDITEM back[4] = {};
    ASSERT_EQ(KIVOPowerScheduleGet(KIVO_POWER_LIST_ON, 4, back), 2);
    EXPECT_TRUE(Same(back[0], on[0]));
    EXPECT_TRUE(Same(back[1], on[1]));
    // The header is there with nothing under it, which gives 0. A list whose header is missing
    // gives -1, as the reader cases show.
    EXPECT_EQ(KIVOPowerScheduleGet(KIVO_POWER_LIST_OFF, 4, back), 0);
    EXPECT_FALSE(FileExists("/tmp/power_sched.conf.tmp"));
}

TEST(PowerSchedule, SettingOneListKeepsTheOther)
{
    KIVOPOWERSCHEDITEM on[] = {{1, 0x3E, 7, 0}, {1, 0x41, 9, 15}, {0, 0x7F, 12, 45}};
    RemoveAll(kSched);
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, 3, on), 3);
    KIVOPOWERSCHEDITEM off[] = {{1, 0x3E, 23, 30}, {1, 0x41, 1, 0}};
    // The result counts the items of both lists: the 3 kept power-on items plus the 2 new ones
    // make 5.
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_OFF, 2, off), 5);
    KIVOPOWERSCHEDITEM back[8];
    ASSERT_EQ(KIVOPowerScheduleGet(KIVO_POWER_LIST_ON, 8, back), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Same(back[i], on[i])) << i;
    ASSERT_EQ(KIVOPowerScheduleGet(KIVO_POWER_LIST_OFF, 8, back), 2);
    EXPECT_TRUE(Same(back[1], off[1]));
    // Emptying the power-on list leaves the power-off list.
    ASSERT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_ON, 0, nullptr), 2);
    EXPECT_EQ(KIVOPowerScheduleGet(KIVO_POWER_LIST_ON, 8, back), 0);
    EXPECT_EQ(KIVOPowerScheduleGet(KIVO_POWER_LIST_OFF, 8, back), 2);
}

TEST(PowerSchedule, ReaderCases)
{
    std::string big = "[Power On schedule]\n";
    // Builds numbers in the stored form with more entries than the caller's limit. For i = 61 the
    // hour is 13 and the minute 1, so the line is 16777216 + 65536 + 3328 + 1 = 16846081.
    for (int i = 0; i < 120; ++i)
        big += std::to_string((1 << 24) + (1 << 16) + (i % 24 << 8) + i % 60) + "\n";
    // List 0 is power-on and list 1 power-off. In the comments case only the two numbers at the
    // start of a line count; the indented 7 is passed over, and not for being small, since a bare
    // 1 or 3 counts in the later cases.
    const struct {
        const char* name;
        std::string file;  // empty: no file
        int list, max, result;
    } cases[] = {
        {"max caps the list", big, 0, 100, 100},
        {"no power-off header", big, 1, 100, -1},
        {"no file", "", 0, 10, -1},
        {"comments and blanks skipped",
         "[Power Off schedule]\n# first\n\n16777216\n  7\n;x\n16777217\n[Power On schedule]\n1\n", 1,
         10, 2},
        {"the next header ends the list", "[Power On schedule]\n1\n[Other]\n2\n", 0, 10, 1},
        {"header in any place", "junk\n[Power Off schedule]\n3\n", 1, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveAll(kSched);
        if (!c.file.empty())
            WriteFile(kSched, c.file);
        // Room for the whole 120-line file, more than the largest max, so the result of 100 comes
        // from the limit and not from the array.
        std::vector<KIVOPOWERSCHEDITEM> items(120);
        EXPECT_EQ(KIVOPowerScheduleGet(c.list, c.max, items.data()), c.result);
    }
    // A file without the other list is rewritten with that list empty.
    WriteFile(kSched, "[Power Off schedule]\n16777216\n");
    // The single new item replaces the old one: 16777216 + 65536 + 2*256 + 3 = 16843267. The
    // power-on header is added in front.
    KIVOPOWERSCHEDITEM off[] = {{1, 1, 2, 3}};
    EXPECT_EQ(KIVOPowerScheduleSet(KIVO_POWER_LIST_OFF, 1, off), 1);
    EXPECT_EQ(ReadFile(kSched), "[Power On schedule]\n[Power Off schedule]\n16843267\n");
}

// Support needs both the exact lower-case "yes" in the model file and a nonzero value under key 3
// on the board. "1 5" holds only key 1, so it gives 0.
TEST(BoardDevice, AutoPowerOnNeedsTheModelAndTheBoard)
{
    const struct {
        const char* key;     // support_auto_poweron, NULL: absent
        const char* device;  // /dev/kivobios contents, NULL: no device
        int result;
    } cases[] = {
        {"yes", "3 1\n", 1},  {"yes", "3 0\n", 0}, {"yes", "1 5\n", 0}, {"yes", nullptr, 0},
        {"YES", "3 1\n", 0},  {nullptr, "3 1\n", 0}, {"no", "3 1\n", 0},
    };
    for (const auto& c : cases) {
        // Without the key, the file still exists and holds another setting, so the absent key is
        // tested and not an absent file.
        WriteFile("/etc.defaults/kivoinfo.conf",
                  c.key ? std::string("support_auto_poweron=\"") + c.key + "\"\n" : "unique=\"x\"\n");
        RemoveAll("/dev/kivobios");
        if (c.device)
            WriteFile("/dev/kivobios", c.device);
        EXPECT_EQ(KIVOPowerAutoPowerOnSupport(), c.result)
            << (c.key ? c.key : "-") << " " << (c.device ? c.device : "no device");
    }
    // Each line is a key and its value, and negative values come back unchanged. A key that is not
    // there reads as 0, so a caller can't tell it from a stored 0.
    WriteFile("/dev/kivobios", "3 7\n9 -2\n");
    EXPECT_EQ(KIVOBiosGetValue(3), 7);
    EXPECT_EQ(KIVOBiosGetValue(9), -2);
    EXPECT_EQ(KIVOBiosGetValue(-1), 0);
    const int fd = KIVOBiosOpen();
    // Not an ASSERT, so the cleanup below still runs after a failure; the check before close keeps
    // it from being handed -1.
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        close(fd);
    RemoveAll("/dev/kivobios");
    EXPECT_EQ(KIVOBiosOpen(), -1);
    EXPECT_EQ(KIVOBiosGetValue(3), 0);
}

}  // namespace
