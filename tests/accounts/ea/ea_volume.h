// The volume of the stream and store tests: a memory file system at /volume1
// for the suite, an empty folder /volume1/s and the ACL tool's fake for each
// test, the error state cleared.
#pragma once

#include <gtest/gtest.h>

#include "devroot.h"
#include "kvlib_error.h"
#include "storage_fixture.h"
#include "tests/fakes/kivoacltool.h"

namespace kivo::test {

class EaVolume : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vol = new MountedPseudo("/volume1", "tmpfs"); }
    static void TearDownTestSuite()
    {
        delete vol;
        vol = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(vol->ok());
        kivo::test::Run("rm -rf /volume1/s && mkdir -p /volume1/s");
        InstallAclToolFake();
        KVLIBCErrSet(0, nullptr, 0);
    }
    static inline MountedPseudo* vol = nullptr;
};

}  // namespace kivo::test
