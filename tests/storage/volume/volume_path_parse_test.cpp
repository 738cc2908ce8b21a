/*
 * Checks how a volume path is split into a kind and a number. A table of paths goes through the
 * parser one by one, which answers 1 for a volume path and 0 for any other; null arguments give -1
 * and an error code.
 */
#include <gtest/gtest.h>

#include "kivo_volume.h"
#include "kvlib_error.h"
#include "tests/support/devroot.h"

namespace {

struct ParseCase {
    const char *path;
    int result;
    int number;
    int kind;
};

TEST(VolumePathParse, KindsAndNumbers)
{
    // A bare /volume passes with number 0, while a letter after the number refuses the internal
    // roots. The twenty nines do not fit even 64 bits and are refused, not wrapped.
    const ParseCase cases[] = {
        {"/volume1", 1, 1, KIVO_VOL_KIND_INTERNAL},
        {"/volume12", 1, 12, KIVO_VOL_KIND_INTERNAL},
        {"/volume2/music/a.mp3", 1, 2, KIVO_VOL_KIND_INTERNAL},
        {"/volumeX3/share", 1, 3, KIVO_VOL_KIND_INTERNAL_X},
        {"/volumeUSB2/usbshare", 1, 2, KIVO_VOL_KIND_USB},
        {"/volumeSATA1/satashare", 1, 1, KIVO_VOL_KIND_SATA},
        // The external roots take any text after the number.
        {"/volumeUSB1-2", 1, 1, KIVO_VOL_KIND_USB},
        {"/volume", 1, 0, KIVO_VOL_KIND_INTERNAL},
        {"/volume1a", 0, -1, -1},
        {"/volumeX1b/share", 0, -1, -1},
        {"/volumes", 0, -1, -1},
        {"/home", 0, -1, -1},
        {"volume1", 0, -1, -1},
        {"/Volume1", 0, -1, -1},
        {"", 0, -1, -1},
        {"/volume99999999999999999999", 0, -1, -1},
    };
    for (const auto &c : cases) {
        // Starting from -1 shows that a refused path leaves both fields alone.
        VOL_PATH_INFO info{-1, -1};
        EXPECT_EQ(KIVOVolumePathParse(c.path, &info), c.result) << c.path;
        EXPECT_EQ(info.number, c.number) << c.path;
        EXPECT_EQ(info.kind, c.kind) << c.path;
    }
}

TEST(VolumePathParse, RefusedPathIsLoggedAtDebug)
{
    kivo::test::ClearSyslog();
    VOL_PATH_INFO info{};
    ASSERT_EQ(KIVOVolumePathParse("/volume1a", &info), 0);
    EXPECT_TRUE(kivo::test::SyslogContains("NOT supported volume path: /volume1a"));
}

TEST(VolumePathParse, NullArgumentsAreBadParameters)
{
    VOL_PATH_INFO info{};
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOVolumePathParse(nullptr, &info), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    // Cleared again, or the first call's code would satisfy the second check.
    KVLIBCErrSetCode(0);
    EXPECT_EQ(KIVOVolumePathParse("/volume1", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
}

}  // namespace
