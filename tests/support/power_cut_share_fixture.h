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
    // The two shares on disk before the run whose power is cut.
    void Lay();

    static PowerCutVolume* vol1;
    static PowerCutVolume* vol2;
};

// The same with the kernel's eCryptfs (InstallVmEncryption) and a key of
// "data" saved once: the wrap tools take seconds under emulation, so each
// run gets a copy of its files.
class PowerCutEncTest : public PowerCutShareTest {
protected:
    static constexpr const char* kSecret = "Sesame-4-the-cut";
    void SetUp() override;
    // The saved key files of "data", and no others.
    static void LayKey();
    // The share's encrypted folder mounted on its folder with its key, as
    // a user opens it after a restart: the key file while it holds the
    // passphrase, the passphrase once it holds its check form.
    static void Open();
};

}  // namespace kivo::test
