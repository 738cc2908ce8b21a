// Copy-button destinations: reading, setting, repairing and resetting them,
// and the fit signal of the medium being applied.
#include <gtest/gtest.h>

#include <string>

#include "devroot.h"
#include "kivo_corvd.h"
#include "kivo_mount_vol.h"
#include "kivo_usb_copy.h"
#include "kvlib_error.h"
#include "share_fixture.h"
#include "storage_fixture.h"

namespace kivo::test {
namespace {

// Exercises the destination folder kept for each kind of copy medium in kivoinfo.conf, looking
// both at the file's text and at what the USBCopy calls return. Reading a destination can rewrite
// its key, so the stored value and the repaired one are checked separately. Setting one has a
// further effect: with a medium being applied, its size is compared with the free space and the
// daemon is signalled; with none, the detection tool is run. SignalRecorder stands in for the
// daemon through its pid file, and a fake script for the tool.
constexpr const char* kInfo = "/etc/kivoinfo.conf";

class UsbCopy : public ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        WriteConf(std::string(kGlobal) + ShareSection("public", "/volume1/public") +
                  ShareSection("photo", "/volume1/photo"));
        // One "yes" is enough for signals to be sent: an SD destination is cleared below with
        // sdcopy at "no", and its signal still arrives.
        WriteFile("/etc.defaults/kivoinfo.conf", "usbcopy=\"yes\"\nsdcopy=\"no\"\n");
        WriteFile(kInfo, "hostname=\"nas\"\n");
        // A file left here would make a set measure a medium instead of asking for detection.
        RemoveAll(SZF_USB_DISK_APPLYING);
        InstallFake("/usr/kivo/bin/kivousbcam", "exit 1");
    }
    static std::string Dest(int type)
    {
        // The "?" shows a call that succeeds without writing the buffer; an empty string is a
        // valid answer, so failure needs its own text.
        char buf[KIVO_SHARE_KEY_SIZE] = "?";
        return USBCopyGetDestFolder(type, buf, sizeof buf) == 0 ? buf : "<failed>";
    }
    static std::string Stored(int type)
    {
        char buf[KIVO_SHARE_KEY_SIZE] = "";
        // A missing key, an empty value and a failed read all give "" here. Tests that must tell
        // them apart search the file's text.
        return USBCopyIGetFolder(type, buf, sizeof buf) > 0 ? buf : "";
    }
};

TEST_F(UsbCopy, ReadingRepairsAGoneDestination)
{
    const struct {
        const char* stored;  // nullptr: key missing
        bool publicExists;
        const char* want;
        const char* line;  // the key's line afterwards
    } cases[] = {
        {"photo", true, "photo", "usbcopyfolder=\"photo\""},
        {"", true, "", "usbcopyfolder=\"\""},  // no destination is a choice
        {nullptr, true, "public", "usbcopyfolder=\"public\""},
        {"gone", true, "public", "usbcopyfolder=\"public\""},
        {"gone", false, "", "usbcopyfolder=\"\""},
    };
    for (const auto& c : cases) {
        WriteConf(std::string(kGlobal) + (c.publicExists ? ShareSection("public", "/volume1/public") : "") +
                  ShareSection("photo", "/volume1/photo"));
        // nullptr writes an empty file, so the key is missing and gets repaired to "public"; ""
        // writes the key with an empty value, which is left alone.
        WriteFile(kInfo, c.stored ? std::string("usbcopyfolder=\"") + c.stored + "\"\n" : "");
        EXPECT_EQ(Dest(USBCOPY_TYPE_USB), c.want) << (c.stored ? c.stored : "missing");
        EXPECT_NE(ReadFile(kInfo).find(c.line), std::string::npos) << ReadFile(kInfo);
    }
    char buf[8];
    EXPECT_EQ(USBCopyGetDestFolder(0, buf, sizeof buf), -1);
    EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    EXPECT_EQ(USBCopyGetDestFolder(USBCOPY_TYPE_USB, nullptr, 8), -1);
    EXPECT_EQ(USBCopyIGetFolder(3, buf, sizeof buf), -1);
}

TEST_F(UsbCopy, ResetAfterADelete)
{
    const struct {
        const char *deleted, *dest;
        bool publicExists;
        int want;
        const char* after;
    } cases[] = {
        {"photo", "photo", true, 1, "public"},
        {"photo", "photo", false, 1, ""},
        {"public", "public", true, 1, ""},
        {"photo", "public", true, 0, "public"},
        {"Photo", "photo", true, 0, "photo"},  // bytes, not names
    };
    // The result is 1 when the destination was reset, 0 when it was left alone. Deleting "public"
    // gives "" even though its section is still in smb.conf: a share being deleted cannot be its
    // own replacement.
    for (const auto& c : cases) {
        WriteConf(std::string(kGlobal) + (c.publicExists ? ShareSection("public", "/volume1/public") : "") +
                  ShareSection("photo", "/volume1/photo"));
        WriteFile(kInfo, std::string("sdcopyfolder=\"") + c.dest + "\"\n");
        EXPECT_EQ(USBCopyResetShareFolder(USBCOPY_TYPE_SD, c.deleted, c.dest), c.want) << c.deleted << c.dest;
        EXPECT_EQ(Stored(USBCOPY_TYPE_SD), c.after) << c.deleted << c.dest;
    }
    EXPECT_EQ(USBCopyResetShareFolder(0, "a", "a"), -1);
    EXPECT_EQ(USBCopyResetShareFolder(USBCOPY_TYPE_USB, nullptr, "a"), -1);
    EXPECT_EQ(USBCopyResetShareFolder(5, "a", "a"), -1);
    // The names are compared before the type is looked at: type 5 is an error with equal names,
    // but with different ones there is nothing to reset and the result is 0.
    EXPECT_EQ(USBCopyResetShareFolder(5, "a", "b"), 0);
}

TEST_F(UsbCopy, DefaultFolderCheck)
{
    char name[KIVO_SHARE_KEY_SIZE];
    EXPECT_EQ(CheckUsbDefaultFolderExist(USBCOPY_TYPE_USB, name, sizeof name), 1);
    EXPECT_STREQ(name, "public");
    // "public" takes 7 bytes with its terminating null, so 6 are one short and the call must fail
    // rather than cut the name.
    char small[6];
    EXPECT_EQ(CheckUsbDefaultFolderExist(USBCOPY_TYPE_USB, small, sizeof small), -1);
    EXPECT_EQ(CheckUsbDefaultFolderExist(0, name, sizeof name), -1);
    WriteConf(std::string(kGlobal) + ShareSection("photo", "/volume1/photo"));
    // A missing default share is an answer, 0, and not an error.
    EXPECT_EQ(CheckUsbDefaultFolderExist(USBCOPY_TYPE_SD, name, sizeof name), 0);
}

// The medium holds `used` pages; the destination has `free` pages free.
struct FitCase {
    int used, free, want;
};

class UsbCopyFit : public UsbCopy {
protected:
    void Apply(const FitCase& c)
    {
        medium_ = std::make_unique<MountedPseudo>("/volumeUSB1/usbshare1", "tmpfs", "none", "size=64k");
        // Sizes are in pages of 4 KiB: 4 free pages give "size=16k". The medium's 64k is 16 pages,
        // room enough for the largest case of 5.
        dest_ = std::make_unique<MountedPseudo>("/volume9", "tmpfs", "none", "size=" + std::to_string(c.free * 4) + "k");
        ASSERT_TRUE(medium_->ok() && dest_->ok());
        if (c.used)
            WriteFile("/volumeUSB1/usbshare1/f", std::string(static_cast<size_t>(c.used) * 4096, 'x'));
        MustRun("mkdir -p /volume9/photo");
        WriteFile(SZF_USB_DISK_APPLYING, "usbcopydev=\"sdq1\"\nusbcopypath=\"/volumeUSB1/usbshare1\"\n");
    }
    // Runs after each case and once more at the end of the test; resetting an empty pointer does
    // nothing, so the second run is harmless.
    void TearDown() override
    {
        dest_.reset();
        medium_.reset();
    }
    std::unique_ptr<MountedPseudo> medium_, dest_;
};

TEST_F(UsbCopyFit, SignalsWhetherTheMediumFits)
{
    // The medium has to be smaller than the free space: 3 pages of 4 fit, while 4 of 4 already
    // count as too many.
    for (const FitCase& c : {FitCase{3, 4, USBCOPY_SIG_FIT}, FitCase{4, 4, USBCOPY_SIG_NO_FIT},
                             FitCase{5, 4, USBCOPY_SIG_NO_FIT}}) {
        // Made before the set, which needs a daemon to signal, and anew for each case, so the list
        // holds that case's signal alone.
        SignalRecorder corvd(SZF_CORVD_PID, "/tmp/corvd.signals", "corvd");
        Apply(c);
        const Fields photo{"photo", "", "/volume9/photo"};
        KIVOSHARE share = photo.Record();
        ASSERT_EQ(USBCopySetDestFolder(USBCOPY_TYPE_USB, &share), 0);
        EXPECT_EQ(corvd.WaitFor(1), std::vector<int>{c.want}) << c.used << " of " << c.free;
        // The destination is stored in every case: the signal reports whether the medium fits and
        // does not veto the choice.
        EXPECT_EQ(Stored(USBCOPY_TYPE_USB), "photo");
        // Unmounts before the next Apply. Assigning a new mount over the old pointer would build
        // the new one first and only then destroy the old, on the same path.
        TearDown();
    }
}

TEST_F(UsbCopy, ClearingSignalsNoFitAndOtherKindsAreRefused)
{
    SignalRecorder corvd(SZF_CORVD_PID, "/tmp/corvd.signals", "corvd");
    WriteFile(kInfo, "sdcopyfolder=\"photo\"\n");
    EXPECT_EQ(USBCopySetDestFolder(USBCOPY_TYPE_SD, nullptr), 0);
    EXPECT_EQ(corvd.WaitFor(1), std::vector<int>{USBCOPY_SIG_NO_FIT});
    // The key stays, with an empty value. Were it removed, the next read would take it for missing
    // and put "public" back.
    EXPECT_NE(ReadFile(kInfo).find("sdcopyfolder=\"\"\n"), std::string::npos);

    EXPECT_EQ(USBCopySetDestFolder(0, nullptr), -1);
    EXPECT_EQ(USBCopySetDestFolder(3, nullptr), -1);
    // Only 10 and 12 reach the daemon, and only where the model can copy.
    EXPECT_EQ(USBCopyINotify(40), -1);
    WriteFile("/etc.defaults/kivoinfo.conf", "usbcopy=\"no\"\n");
    EXPECT_EQ(USBCopyINotify(USBCOPY_SIG_FIT), -1);
    // Only the signal from the clearing above was recorded; the refused calls sent none.
    EXPECT_EQ(ReadFile("/tmp/corvd.signals"), "12\n");
}

TEST_F(UsbCopy, NoMediumAskedForDetection)
{
    RemoveAll("/tmp/fake.kivousbcam.args");
    // Appends, so a second run of the tool would show as another entry and fail the comparison
    // below.
    InstallFake("/usr/kivo/bin/kivousbcam", "echo \"$@\" >> /tmp/fake.kivousbcam.args; exit 0");
    const Fields photo{"photo", "", "/volume1/photo"};
    KIVOSHARE share = photo.Record();
    EXPECT_EQ(USBCopySetDestFolder(USBCOPY_TYPE_USB, &share), 0);
    EXPECT_EQ(ReadFakeArgs("kivousbcam"), std::vector<std::string>{"--detect"});
}

}  // namespace
}  // namespace kivo::test
