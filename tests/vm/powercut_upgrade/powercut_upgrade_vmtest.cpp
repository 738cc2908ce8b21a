// The upgrade run's backup of the flash and its hand-over, the power of the
// package's volume and of the data volume cut at each of their crash
// points: the partitions saved into b@ckup, then the system archive and the
// packages moved onto the data volume, the line that says the update is
// done and the backup's removal. A last point after them stands for the
// seconds the device runs on before it reboots. The flash write between the
// backup and the hand-over touches neither volume (its cuts are the flash
// tests'). After each cut the run has either not said it succeeded or left a
// whole hand-over on disk; until it said so, b@ckup (or the set an earlier
// run put aside) holds whole copies; and the run asked for again (the
// package laid again where a cut took it) succeeds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "flash/internal.h"
#include "flash_fixture.h"
#include "handover/handover.h"
#include "power_cut_volume.h"
#include "progress/progress.h"
#include "share_crash_fixture.h"
#include "storage_fixture.h"

using namespace kivo::test;

namespace {

const std::string kVol = "/volume1";
const char kSuccess[] = "Congratulation!! The update has been completed!!";

class PowerCutUpgradeVm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareVmStorage();
        pkg = new PowerCutVolume("/dev/sda5", "/dev/md2", kTestPackage);
        vol = new PowerCutVolume("/dev/sdb5", "/dev/md3", kVol);
    }
    static void TearDownTestSuite()
    {
        delete vol;
        delete pkg;
    }
    void SetUp() override
    {
        ASSERT_TRUE(pkg->ok() && vol->ok());
        HoldToPowerCuts();
    }

    void LayCopies(const std::string& folder, const std::vector<std::string>& set) const
    {
        for (size_t i = 0; i < entries.size(); ++i)
            WriteFile(folder + "/mtd_" + updt::flash::EntryName(entries[i]), set[i]);
    }
    // Every partition's copy in folder, as set gives them.
    bool Holds(const std::string& folder, const std::vector<std::string>& set) const
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string copy = folder + "/mtd_" + updt::flash::EntryName(entries[i]);
            if (!FileExists(copy) || ReadFile(copy) != set[i])
                return false;
        }
        return true;
    }
    // What an upload of the package leaves for the hand-over.
    void LayHandOver() const
    {
        PutImage(SZF_UPDT_ARCHIVE, archive);
        for (const auto& [name, bytes] : packages)
            PutImage(SZF_UPDT_PACKAGES "/" + name, bytes);
    }
    // The flash, the package and what earlier runs left of their copies,
    // on disk; the data volume without a hand-over.
    void Lay(const std::function<void()>& earlierRuns)
    {
        ResetFlashWorld(TestFlash());
        // The volumes are unmounted at each cut: nothing of ours stays in them.
        ASSERT_EQ(::chdir("/"), 0);
        if (entries.empty()) {
            entries = ReadDirectory();
            for (size_t i = 0; i < entries.size(); ++i) {
                before.push_back(Partition(static_cast<int>(i)));
                earlier.push_back("earlier copy " + std::to_string(i));
            }
        }
        LayHandOver();
        earlierRuns();
        for (const char* f : {"/" SZF_UPDT_VOL_ARCHIVE, "/" SZF_UPDT_VOL_PACKAGES})
            RemoveAll(kVol + f);
        RemoveAll(SZF_UPDT_LOG);
        RemoveAll(SZF_UPDT_PROGRESS);
        ::sync();
    }
    bool Succeeded() const { return ReadFile(SZF_UPDT_LOG).find(kSuccess) != std::string::npos; }
    // What of the hand-over is missing on the data volume or cut short there.
    std::string HandOverMissing() const
    {
        std::string missing;
        const std::string at = kVol + "/" SZF_UPDT_VOL_ARCHIVE;
        if (!FileExists(at) || ReadFile(at) != archive)
            missing += " " SZF_UPDT_VOL_ARCHIVE;
        for (const auto& [name, bytes] : packages) {
            const std::string p = kVol + "/" SZF_UPDT_VOL_PACKAGES "/" + name;
            if (!FileExists(p) || ReadFile(p) != bytes)
                missing += " " + name;
        }
        return missing;
    }
    // The run's steps from the backup on, as the upgrade makes them.
    int Upgrade() const
    {
        if (::chdir(kTestPackage) != 0 || UPDTBackupOldPartition(entries.data(), static_cast<int>(entries.size())) != 0)
            return 1;
        UPDT_PATCH_VERSION ver{};
        if (UPDTMoveUpgradeFiles(kTestPackage, kVol.c_str(), &ver) != 0)
            return 2;
        UPDTAppendUpdateLog(kSuccess);
        UPDTRemoveBackup();
        // Still running when the power goes.
        WriteFile("/tmp/after-success", "");
        return std::rename("/tmp/after-success", "/tmp/after-success.seen") == 0 ? 0 : 3;
    }

    std::vector<FIS_IMAGE_DESC> entries;
    std::vector<std::string> before, earlier;
    // Larger than ext4 keeps in a few blocks, and no two blocks alike.
    const std::string archive = Bytes(1 << 20, 54);
    const std::vector<std::pair<std::string, std::string>> packages = {{"base.spk", Bytes(96 << 10, 55)},
                                                                       {"media.spk", "media\n"}};
    static PowerCutVolume* pkg;
    static PowerCutVolume* vol;
};
PowerCutVolume* PowerCutUpgradeVm::pkg = nullptr;
PowerCutVolume* PowerCutUpgradeVm::vol = nullptr;

TEST_F(PowerCutUpgradeVm, BackupFlashAndHandOver)
{
    const std::string saved = std::string(kTestPackage) + "/" SZ_UPDT_BACKUP_DIR;
    const struct {
        const char* what;
        std::function<void()> earlierRuns;
    } cases[] = {
        {"an earlier run's b@ckup", [&] { LayCopies(saved, earlier); }},
        {"copies an earlier run had set aside when the power went",
         [&] {
             LayCopies(saved + ".old", earlier);
             LayCopies(saved + ".new", before);
         }},
        {"copies an earlier run was still making", [&] {
             LayCopies(saved, earlier);
             WriteFile(saved + ".new/mtd_" + updt::flash::EntryName(entries[0]), before[0].substr(0, 100));
         }},
    };
    const PowerCut power = PowerCutOf({pkg, vol});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SweepAndRetry(
            [&] { Lay(c.earlierRuns); }, [this] { return Upgrade(); },
            [&](const CrashRun&) {
                if (Succeeded())
                    EXPECT_EQ(HandOverMissing(), "") << "the run said it succeeded";
                else
                    EXPECT_TRUE(Holds(saved, earlier) || Holds(saved, before) ||
                                (!FileExists(saved) && Holds(saved + ".old", earlier)))
                        << "no whole set of copies";
                // Uploaded again for the next run, where the cut took it.
                LayHandOver();
                RemoveAll(SZF_UPDT_LOG);
            },
            [&](const CrashRun& again) {
                EXPECT_EQ(again.exitCode, 0);
                EXPECT_TRUE(Succeeded());
                EXPECT_EQ(HandOverMissing(), "");
                for (const char* end : {"", ".new", ".old"})
                    EXPECT_FALSE(FileExists(saved + end)) << saved + end;
            },
            &power, 3);
    }
}

}  // namespace
