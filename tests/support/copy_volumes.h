// Two ext4 volumes of 64 MiB and a small one of 8 MiB at /volume1 to
// /volume3, mounted once for a suite: copies between them cross file
// systems, and the small one runs out of room.
#pragma once

#include <gtest/gtest.h>

#include "storage_fixture.h"

namespace kivo::test {

class CopyVolumes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        v1 = new MountedVolume("/volume1", "ext4", 64);
        v2 = new MountedVolume("/volume2", "ext4", 64);
        small = new MountedVolume("/volume3", "ext4", 8);
    }
    static void TearDownTestSuite()
    {
        delete small;
        delete v2;
        delete v1;
        small = v2 = v1 = nullptr;
    }
    static bool VolumesOk() { return v1 && v2 && small && v1->ok() && v2->ok() && small->ok(); }

    static inline MountedVolume *v1 = nullptr, *v2 = nullptr, *small = nullptr;
};

}  // namespace kivo::test
