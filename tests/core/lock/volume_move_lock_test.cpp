// The per-volume lock of data moves: one lock whatever path into the volume
// names it, taken again by its holder, waited for by everyone else.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "devroot.h"
#include "kivo_cxx/volume_move_lock.h"
#include "kvlib_error.h"

using namespace kivo::test;

namespace {

TEST(VolumeMoveLock, OneLockPerVolumeTakenAgainByItsHolder)
{
    RemoveAll("/tmp/vml");
    MustRun("mkdir -p /tmp/vml/a && ln -s /tmp/vml/a /tmp/vml/link");
    std::optional<kivo::VolumeMoveLock> outer;
    outer.emplace("/tmp/vml/a/not/made/yet");
    ASSERT_TRUE(*outer);
    {
        // A move called by the holder: no deadlock, and its end keeps the outer hold.
        kivo::VolumeMoveLock inner("/tmp/vml/link/");
        EXPECT_TRUE(inner);
        EXPECT_EQ(inner.Volume(), outer->Volume());
    }
    std::atomic<bool> got{false};
    std::thread other([&] {
        kivo::VolumeMoveLock lock("/tmp/vml");
        got = lock.Held();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(got) << "another thread took a held volume";
    outer.reset();
    other.join();
    EXPECT_TRUE(got);
    RemoveAll("/tmp/vml");
}

TEST(VolumeMoveLock, NoPathNoLock)
{
    for (const char *path : {static_cast<const char *>(nullptr), ""}) {
        KVLIBCErrSetCode(0);
        kivo::VolumeMoveLock lock(path);
        EXPECT_FALSE(lock);
        EXPECT_EQ(lock.Volume(), "");
        EXPECT_EQ(KVLIBCErrGet(), ERR_BAD_PARAMETERS);
    }
}

}  // namespace
