// Every public operation of the updater that refuses an argument says why in
// the error state, so that a caller's log line names the refusal.
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "checks/checks.h"
#include "config/config_upgrade.h"
#include "flash/flash.h"
#include "handover/handover.h"
#include "kvlib_error.h"
#include "progress/progress.h"
#include "steps/pgsql/pgsql_steps.h"
#include "sysdisk/sysdisk.h"

// Each row pairs a name with a lambda that makes one bad call, and a single loop then demands the
// same two things of every row: a return of -1 and ERR_BAD_PARAMETERS in the error state. A newly
// refused argument needs only a new row.
TEST(UpdaterArguments, ARefusedArgumentSetsTheErrorState)
{
    // Zeroed, because some rows pass these structures as valid arguments beside the bad one, and
    // what a call reads from them must be defined.
    UPDT_PATCH_VERSION ver{};
    UPDT_SYSTEM_VERSION sys{};
    UPDT_PATCH_ENTRY row{};
    int code = 0;
    // Left unset, since the test never reads them back.
    char crc[16], len[16], vol[256];
    // std::function gives lambdas with different captures one type, so they can share an array.
    // The captures are references, so the locals above must outlive the loop.
    const struct {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"GetPatchVersion", [&] { return GetPatchVersion(nullptr, &ver, &code); }},
        {"GetSystemVersion", [&] { return GetSystemVersion("/", &sys, nullptr); }},
        {"CheckPatchVersion", [&] { return CheckPatchVersion(&sys, &ver, 0, 2, &code); }},
        {"CheckPatchUnique", [&] { return CheckPatchUnique(nullptr, &ver); }},
        {"CheckSystemPartitionSize", [&] { return CheckSystemPartitionSize(nullptr); }},
        {"CheckPackageSize", [&] { return CheckPackageSize(nullptr); }},
        {"AnalyzePatch", [&] { return AnalyzePatch(0, nullptr); }},
        {"CheckVersionOnDisk", [&] { return CheckVersionOnDisk(nullptr, 1); }},
        {"UPDTConfigUpgrade", [&] { return UPDTConfigUpgrade("", "all", 0); }},
        {"UPDTMoveUpgradeFiles", [&] { return UPDTMoveUpgradeFiles(nullptr, "/volume1", &ver); }},
        {"CheckMigrationBackupSpace", [&] { return CheckMigrationBackupSpace(-1, "", "/tmpRoot"); }},
        {"UPDTBackupImageFiles", [&] { return UPDTBackupImageFiles(1, nullptr, "/tmp"); }},
        {"UPDTMakeBootFolder", [&] { return UPDTMakeBootFolder(""); }},
        {"UPDTWriteStatusFile", [&] { return UPDTWriteStatusFile(nullptr, "x", 0); }},
        {"UPDTSetMessage", [&] { return UPDTSetMessage("extramsg", nullptr); }},
        {"UPDTIMountRootPartition", [&] { return UPDTIMountRootPartition("", "/tmpRoot", nullptr); }},
        {"UPDTUmountRootPartition", [&] { return UPDTUmountRootPartition(nullptr); }},
        // Values that mount, umount, cksum and spacetool would read as options.
        {"UPDTIMountRootPartition -o", [&] { return UPDTIMountRootPartition("-oremount", "/tmpRoot", nullptr); }},
        {"UPDTIMountRootPartition --bind", [&] { return UPDTIMountRootPartition("/dev/sda1", "--bind", nullptr); }},
        {"UPDTUmountRootPartition -a", [&] { return UPDTUmountRootPartition("-a"); }},
        {"UPDTGetChecksum", [&] { return UPDTGetChecksum("--help", crc, len); }},
        {"UPDTGetVolPathByUUID", [&] { return UPDTGetVolPathByUUID("--all", vol, sizeof vol); }},
        {"UPDTCompareBootLoader", [&] { return UPDTCompareBootLoader(&row, 0); }},
        {"UPDTInitEntryFromPartition", [&] { return UPDTInitEntryFromPartition(&row, nullptr); }},
    };
    // The checks do not stop the loop, so one run reports every row that fails, each by its name.
    for (const auto& c : cases) {
        // Every row expects the same code, so without this reset a call that returns -1 but sets
        // no error would pass on the code left by the row before.
        KVLIBCErrSetCode(0);
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS) << c.what;
    }
}
