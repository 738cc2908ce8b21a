/*
 * Builds two volumes with a power cut once for the suite, and lays the shares on them anew for
 * each test. Each SetUp runs the one of its base first, so PowerCutEncTest saves its key on
 * volumes and shares that are already prepared. LayKey then puts that key back from the copy, and
 * Open mounts the share with whichever form the key file has.
 */
#include "power_cut_share_fixture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

#include "devroot.h"
#include "kivo_share_enc.h"
#include "kivo_space.h"
#include "kvlib_error.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {
namespace {

constexpr const char* kSavedKeys = "/tmp/saved-keys";

}  // namespace

PowerCutVolume* PowerCutShareTest::vol1 = nullptr;
PowerCutVolume* PowerCutShareTest::vol2 = nullptr;

void PowerCutShareTest::SetUpTestSuite()
{
    PrepareVmStorage();
    vol1 = new PowerCutVolume("/dev/sda5", "/dev/md2", "/volume1");
    vol2 = new PowerCutVolume("/dev/sdb5", "/dev/md3", "/volume2");
    WriteFile(SZF_SPACE_MAPPING,
              "<?xml version=\"1.0\"?>\n<spaces>\n"
              "<space path=\"/dev/md2\" reference=\"/volume1\"><device><raid path=\"/dev/md2\" "
              "level=\"raid1\"/></device></space>\n"
              "<space path=\"/dev/md3\" reference=\"/volume2\"><device><raid path=\"/dev/md3\" "
              "level=\"raid1\"/></device></space>\n</spaces>\n");
}

void PowerCutShareTest::TearDownTestSuite()
{
    delete vol2;
    delete vol1;
    // Cleared so that no later use finds a pointer to a deleted volume.
    vol2 = vol1 = nullptr;
}

void PowerCutShareTest::SetUp()
{
    // ShareCrashTest::SetUp is passed over, as it ends with PrepareRuns, whose Reset empties and
    // fills both volumes; here that has to wait until they are known to be mounted.
    ShareTest::SetUp();
    ASSERT_TRUE(vol1->ok() && vol2->ok());
    WriteFile("/etc.defaults/kivoinfo.conf", "internalportcfg=\"0xf\"\n");
    WriteFile("/etc/exports", "");
    InstallAclToolFake();
    PrepareRuns();
}

void PowerCutShareTest::Lay()
{
    // Synced afterwards, because files still in the cache when the power is cut would be lost and
    // the run would start from half a share.
    Reset();
    ::sync();
}

void PowerCutEncTest::SetUp()
{
    PowerCutShareTest::SetUp();
    InstallVmEncryption();
    ASSERT_EQ(SaveShareKey("data", kSecret, SHARE_ENC_MODE_PLAIN), 0);
    // The old copy goes first: cp -a into an existing folder would put the new one inside it.
    MustRun(std::string("rm -rf ") + kSavedKeys + " && cp -a " SZD_SHARE_ENC_KEY_DIR " " + kSavedKeys);
}

void PowerCutEncTest::LayKey()
{
    MustRun(std::string("rm -rf " SZD_SHARE_ENC_KEY_DIR " && cp -a ") + kSavedKeys + " " SZD_SHARE_ENC_KEY_DIR);
}

void PowerCutEncTest::Open()
{
    if (Mounted("/volume1/data"))
        return;
    // Zeroed, so the fields not set here hold no chance values.
    KIVOSHAREENCINFO unlock{};
    std::snprintf(unlock.szShareName, sizeof unlock.szShareName, "data");
    std::snprintf(unlock.szPassphrase, sizeof unlock.szPassphrase, "%s", kSecret);
    // The size of the key file decides, so Open works on both sides of the moment an operation
    // rewrites it.
    unlock.keyMode = KeyHoldsCheckForm() ? SHARE_ENC_MODE_HASHED : SHARE_ENC_MODE_KEYFILE;
    EXPECT_EQ(KIVOShareEncryptionAction(SHARE_ENC_UNLOCK, &unlock), 0)
        << "the share does not open with its key: " << std::hex << KVLIBCErrGet();
}

}  // namespace kivo::test
