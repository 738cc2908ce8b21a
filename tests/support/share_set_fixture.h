// What the share set tests start from: two real volumes (/volume1 on a
// RAID 1, /volume2 on a RAID 5 with its write-bio attribute), a read-only
// /volume5, an unmounted /volume6, a read-only USB disk, the shares public,
// data and docs (file index on), recording fakes and a plug-in of the event.
#pragma once

#include <memory>
#include <string>

#include "share_fixture.h"
#include "storage_fixture.h"

namespace kivo::test {

inline constexpr const char* kPluginLog = "/tmp/plugins.log";
inline constexpr const char* kDocsDb = "/volume1/@eaDir/docs/KIVO@.fileindexdb";
inline constexpr const char* kWriteBio = "/sys/block/md3/md/writebio";

class ShareSetTest : public ShareTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // The plug-in of "share_set": records its phase and environment, then
    // runs body.
    static void InstallPlugin(const std::string& body = {});
    static bool ConfHas(const std::string& text);
    // A folder with nothing mounted on it.
    static void UnmountAll(const std::string& folder);
    static void WriteSideFile(const std::string& path, const std::string& text);
    static std::string ReadSideFile(const std::string& path);
    static std::string SideFile(const std::string& path);

    static std::unique_ptr<MountedVolume> v1, v2, v5;
    static std::unique_ptr<MountedPseudo> usb;
};

}  // namespace kivo::test
