// The share crash sweeps in the VM (tests/vm) with the power of their
// volumes cut for real: /volume1 and /volume2 on PowerCutVolume, known to the
// volume list by the space map, and every run prepared as the host sweeps
// prepare theirs (share_crash_fixture.h).
#pragma once

#include "power_cut_volume.h"
#include "share_crash_fixture.h"

namespace kivo::test {

class PowerCutShareTest : public ShareCrashTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static PowerCutVolume* vol1;
    static PowerCutVolume* vol2;
};

}  // namespace kivo::test
