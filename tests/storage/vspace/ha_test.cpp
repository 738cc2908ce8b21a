// HA: whether it runs, the HA library loaded at run time (the fake of
// tools/devsim/fakes at the library's path) and the HA layer through the
// implementation table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devroot.h"
#include "kivo_ha.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"
#include "kvlib_file.h"
#include "sdk/storage/external/internal.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

// Each line in this table is keyed by a space. Its quoted value names the device of the space
// first, then each layer's device from the bottom up, then the reference.
constexpr const char* kHaTable = "/tmp/vspace_layer.status";
// The tests append a file name directly, so the trailing slash has to stay. NAME.rc holds the code
// that call returns and NAME.out the text it gives back.
constexpr const char* kHaScript = "/tmp/fake.libkivoha.d/";

// A missing log gives an empty list, which the tests read as "the library was never called". A
// last line without its newline is not returned.
std::vector<std::string> HaCalls()
{
    std::vector<std::string> lines;
    const std::string all = FileExists("/tmp/fake.libkivoha.calls") ? ReadFile("/tmp/fake.libkivoha.calls") : "";
    size_t b = 0;
    for (size_t e; (e = all.find('\n', b)) != std::string::npos; b = e + 1)
        lines.push_back(all.substr(b, e - b));
    return lines;
}

// A null value removes the key, so a case can tell an absent setting from one set to "no". The
// ASSERT leaves only this helper when it fails; the test that called it goes on.
void SetSetting(const char* file, const char* key, const char* value)
{
    if (value)
        ASSERT_GE(KVLIBCFileSetKeyValue(file, key, value, "%s=\"%s\"\n"), 0);
    else
        KVLIBCFileRemoveKey(file, key);
}

class Ha : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library stays open between calls, so a handle left over from before would keep
        // answering in place of the fake installed below.
        KIVOHADlClose();
        // Either marker decides the answer before the settings are looked at, so both must go
        // before a test sets its own state.
        RemoveAll(SZF_HA_RUNNING);
        RemoveAll(SZF_HA_NOT_RUNNING);
        RemoveAll(kHaTable);
        RemoveAll("/etc/space");
        ::mkdir("/etc/space", 0700);
        // False in a build that has no fake. Tests that need real calls into the library check
        // this and skip.
        haveLibrary_ = InstallFakeLibrary("libkivoha.so", SZF_HA_LIBRARY);
    }
    void TearDown() override { KIVOHADlClose(); }
    bool haveLibrary_ = false;
};

TEST_F(Ha, RunningFromMarkersAndSettings)
{
    const struct {
        const char* what;
        const char* marker;
        const char* supportHa;
        const char* runHa;
        int running;
        // The check writes the not-running marker itself when its answer is no, so this is also
        // expected in cases that start with no marker.
        bool notRunningAfter;
    } cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, 0, true},
        {"both yes in capitals", nullptr, "YES", "YES", 1, false},
        {"supported, switched off", nullptr, "yes", "no", 0, true},
        {"running marker", SZF_HA_RUNNING, "yes", "no", 1, false},
        {"not-running marker", SZF_HA_NOT_RUNNING, "yes", "yes", 0, true},
    };
    // The markers are cleared for each case because the one before may have left a not-running
    // marker, which would decide the next answer.
    for (const auto& c : cases) {
        RemoveAll(SZF_HA_RUNNING);
        RemoveAll(SZF_HA_NOT_RUNNING);
        if (c.marker)
            WriteFile(c.marker, "");
        SetSetting("/etc.defaults/kivoinfo.conf", "support_ha", c.supportHa);
        SetSetting("/etc/kivoinfo.conf", "runha", c.runHa);
        EXPECT_EQ(KIVOHAIsRunning(), c.running) << c.what;
        EXPECT_EQ(FileExists(SZF_HA_NOT_RUNNING), c.notRunningAfter) << c.what;
    }
    // The marker answers without the settings.
    RemoveAll(SZF_HA_NOT_RUNNING);
    SetSetting("/etc.defaults/kivoinfo.conf", "support_ha", nullptr);
    // With the marker gone and support_ha absent, this call answers 0 and puts the marker back.
    // That marker is why the call below still gives 0 with both settings at "yes".
    EXPECT_EQ(KIVOHAIsRunning(), 0);
    SetSetting("/etc.defaults/kivoinfo.conf", "support_ha", "yes");
    SetSetting("/etc/kivoinfo.conf", "runha", "yes");
    EXPECT_EQ(KIVOHAIsRunning(), 0);
}

// This needs no fake library: with HA marked as off the wrappers fail before anything is loaded,
// so it also runs in a static build.
TEST_F(Ha, WrappersWhileHaIsOff)
{
    WriteFile(SZF_HA_NOT_RUNNING, "");
    ClearSyslog();
    EXPECT_EQ(KIVOHASpaceDeleteDl("/dev/md2"), -1);
    EXPECT_TRUE(SyslogContains("ha_space_delete_dl.cpp:"));
    EXPECT_TRUE(SyslogContains("null function pointer."));
    void* f = reinterpret_cast<void*>(1);
    // HA being off gives -2, which a caller can tell from the -1 for a null output pointer.
    EXPECT_EQ(KIVOHADlGetFP("KIVOHASpaceDelete", &f), -2);
    EXPECT_EQ(KIVOHADlGetFP("KIVOHASpaceDelete", nullptr), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_TRUE(HaCalls().empty());
}

TEST_F(Ha, LibraryOpenedOnceAndKeptOpen)
{
    if (!haveLibrary_)
        GTEST_SKIP() << "no fake HA library in this build (static board build)";
    WriteFile(SZF_HA_RUNNING, "");
    // The scripted text ends in a newline, while the name handed back below does not.
    WriteFile(std::string(kHaScript) + "KIVODrbdNameGet.out", "/dev/drbd3\n");
    WriteFile(std::string(kHaScript) + "KIVOHASpaceCreate.rc", "-4");
    char out[128] = "";
    // The library's own code, -4 here, comes through the wrapper unchanged.
    EXPECT_EQ(KIVOHASpaceCreateDl("/dev/md2", "/dev/md2"), -4);
    EXPECT_EQ(KIVOHADrbdCheckDl("/dev/md2", out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/drbd3");
    EXPECT_EQ(KIVOHASpaceDeleteDl("/dev/md2"), 0);
    // Three wrapper calls show a single HAEnvPathInit, so the first one opened the library and the
    // others reused it. The 128 is the size of the caller's buffer, passed through.
    EXPECT_EQ(HaCalls(), (std::vector<std::string>{"HAEnvPathInit", "KIVOHASpaceCreate /dev/md2 /dev/md2",
                                                 "KIVODrbdNameGet /dev/md2 128", "KIVOHASpaceDelete /dev/md2"}));
}

TEST_F(Ha, AFailedInitIsRetried)
{
    if (!haveLibrary_)
        GTEST_SKIP() << "no fake HA library in this build (static board build)";
    WriteFile(SZF_HA_RUNNING, "");
    WriteFile(std::string(kHaScript) + "HAEnvPathInit.rc", "-1");
    ClearSyslog();
    // The delete itself is never reached: a failed init fails the lookup of the function, and the
    // wrapper turns that into -1.
    EXPECT_EQ(KIVOHASpaceDeleteDl("/dev/md2"), -1);
    EXPECT_TRUE(SyslogContains("Failed to HAEnvPathInit."));
    EXPECT_TRUE(SyslogContains("Failed to KIVOHADlGetFP."));
    EXPECT_EQ(HaCalls(), std::vector<std::string>{"HAEnvPathInit"}) << "nothing called uninitialised";
    // There is no KIVOHADlClose here on purpose for the test: the next call has to try the init
    // again by itself.
    WriteFile(std::string(kHaScript) + "HAEnvPathInit.rc", "0");
    EXPECT_EQ(KIVOHASpaceDeleteDl("/dev/md2"), 0);
    EXPECT_EQ(HaCalls(), (std::vector<std::string>{"HAEnvPathInit", "HAEnvPathInit", "KIVOHASpaceDelete /dev/md2"}));
}

TEST_F(Ha, ALibraryWithoutOneSymbol)
{
    // This replaces the full fake that SetUp put at the same path. Nothing has opened that one
    // yet, so the first call below loads this library.
    if (!InstallFakeLibrary("libkivoha_nodelete.so", SZF_HA_LIBRARY))
        GTEST_SKIP() << "no fake HA library in this build (static board build)";
    WriteFile(SZF_HA_RUNNING, "");
    ClearSyslog();
    EXPECT_EQ(KIVOHASpaceDeleteDl("/dev/md2"), -1);
    EXPECT_TRUE(SyslogContains("null function pointer."));
    // One missing symbol fails only its own wrapper. The library stays loaded and initialised, as
    // the single HAEnvPathInit in the log shows.
    EXPECT_EQ(KIVOHASpaceCreateDl("/dev/md2", "/dev/md2"), 0);
    EXPECT_EQ(HaCalls(), (std::vector<std::string>{"HAEnvPathInit", "KIVOHASpaceCreate /dev/md2 /dev/md2"}));
}

TEST_F(Ha, HaLayerOfAVolume)
{
    if (!haveLibrary_)
        GTEST_SKIP() << "no fake HA library in this build (static board build)";
    WriteFile(SZF_HA_RUNNING, "");
    WriteFile(std::string(kHaScript) + "KIVODrbdNameGet.out", "/dev/drbd3\n");
    SPACE_INFO s = {};
    std::strcpy(s.szPath, "/dev/sdq1");
    std::strcpy(s.szReference, "/volume1");
    s.type = SPACE_TYPE_VOLUME;
    // With this kind the path of the space serves as its key in the table, hence the line starting
    // with /dev/sdq1 below.
    s.containerKind = 3;
    char out[128] = "";
    // The create runs first and the DRBD name is asked for afterwards. That name becomes the
    // output, the top device and the HA entry of the line.
    ASSERT_EQ(KIVOVirtualSpaceCreate(&s, VSPACE_TYPE_HA, nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/drbd3");
    EXPECT_STREQ(s.szTopDev, "/dev/drbd3");
    EXPECT_EQ(ReadFile(kHaTable), "/dev/sdq1=\"SPACE:/dev/sdq1,HA:/dev/drbd3,REFERENCE:/volume1\"\n");
    EXPECT_EQ(HaCalls(), (std::vector<std::string>{"HAEnvPathInit", "KIVOHASpaceCreate /dev/sdq1 /dev/sdq1",
                                                 "KIVODrbdNameGet /dev/sdq1 128"}));

    // A refused removal keeps the line and the device.
    WriteFile(std::string(kHaScript) + "KIVOHASpaceDelete.rc", "1");
    // The library's positive 1 counts as a refusal too: the layer reports every such step as -1
    // with ERR_VSPACE_STEP.
    EXPECT_EQ(KIVOVirtualSpaceDelete(&s, VSPACE_TYPE_HA, out, sizeof out), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_VSPACE_STEP);
    EXPECT_STREQ(out, "/dev/drbd3");
    EXPECT_NE(ReadFile(kHaTable).find("HA:/dev/drbd3"), std::string::npos);

    // HA switched off meanwhile: deleting every layer stops at HA.
    KIVOHADlClose();
    // Both markers are swapped and the library closed, so the next delete has to look the function
    // up again and finds HA off.
    RemoveAll(SZF_HA_RUNNING);
    WriteFile(SZF_HA_NOT_RUNNING, "");
    ClearSyslog();
    EXPECT_EQ(KIVOVirtualSpaceDeleteAll(&s, out, sizeof out), -1);
    EXPECT_TRUE(SyslogContains("null function pointer."));
    EXPECT_TRUE(SyslogContains("Failed to delete [HA]"));
    EXPECT_NE(ReadFile(kHaTable).find("HA:/dev/drbd3"), std::string::npos);

    // HA comes back and the library, closed above, is opened again by this delete. The same record
    // can still be deleted because its line was kept.
    RemoveAll(SZF_HA_NOT_RUNNING);
    WriteFile(SZF_HA_RUNNING, "");
    WriteFile(std::string(kHaScript) + "KIVOHASpaceDelete.rc", "0");
    ASSERT_EQ(KIVOVirtualSpaceDelete(&s, VSPACE_TYPE_HA, out, sizeof out), 0);
    EXPECT_STREQ(out, "/dev/sdq1");
    // The only line is gone but the file itself remains, empty.
    EXPECT_EQ(ReadFile(kHaTable), "");
    EXPECT_EQ(HaCalls().back(), "KIVOHASpaceDelete /dev/sdq1");
}

}  // namespace
