#include "power_cut_share_fixture.h"

#include <gtest/gtest.h>

#include "devroot.h"
#include "kivo_space.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {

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
    vol2 = vol1 = nullptr;
}

void PowerCutShareTest::SetUp()
{
    ShareTest::SetUp();
    ASSERT_TRUE(vol1->ok() && vol2->ok());
    WriteFile("/etc.defaults/kivoinfo.conf", "internalportcfg=\"0xf\"\n");
    WriteFile("/etc/exports", "");
    InstallAclToolFake();
    PrepareRuns();
}

}  // namespace kivo::test
