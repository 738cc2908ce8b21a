// Volumes of the service tests: spaces of the mapping file over fixture
// arrays (or a plain partition), with real ext4 file systems mounted at their
// volume paths, so that the volume list and the volume lookups see them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "devroot.h"
#include "kivo_space.h"
#include "kvlib_error.h"
#include "storage_fixture.h"

namespace kivo::test {

// What a service link points to, "" when there is none.
inline std::string LinkOf(const char *link)
{
    char buf[256] = "";
    const ssize_t n = readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

struct MappedVol {
    int md;             // 0: a plain partition (/dev/sda<part>) instead of an array
    int part;
    std::string ref;
    const char *mount;  // "rw", "ro", or nullptr: not mounted
    int sizeMB = 8;
};

// Base: the fixture the volumes are laid under (the share tests' own, say).
template <class Base>
class MappedVolumesOver : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        RemoveAll("/tmp/space");
        RemoveFixtureArrays();
        RemoveAll("/var/services");
        UseModelPortMasks();
        KVLIBCErrSetCode(0);
    }
    void TearDown() override
    {
        mounts_.clear();
        RemoveAll("/tmp/space");
        RemoveFixtureArrays();
        Base::TearDown();
    }
    void Lay(const std::vector<MappedVol>& vols, bool raidCross = false)
    {
        std::string map = "<?xml version=\"1.0\"?>\n<spaces>\n";
        for (const auto& v : vols) {
            if (v.md) {
                const std::string dev = "/dev/md" + std::to_string(v.md);
                const std::string m = std::to_string(v.md);
                WriteFixtureArray(v.md, FixtureArrayRequests(1, 2), InSyncMembers({"sda" + m, "sdb" + m}));
                map += "<space path=\"" + dev + "\" reference=\"" + v.ref + "\"><device><raid path=\"" + dev +
                       "\" level=\"raid1\"/></device></space>\n";
            } else {
                map += "<space path=\"/dev/sda" + std::to_string(v.part) + "\" reference=\"" + v.ref + "\"/>\n";
            }
            if (v.mount) {
                mounts_.push_back(std::make_unique<MountedVolume>(v.ref, "ext4", v.sizeMB, v.mount));
                ASSERT_TRUE(mounts_.back()->ok()) << v.ref;
            }
        }
        WriteFile(SZF_SPACE_MAPPING, map + "</spaces>\n");
        if (raidCross)
            kivo::test::Run("echo 'supportraidcross=\"Yes\"' >> /etc.defaults/kivoinfo.conf");
    }
    std::vector<std::unique_ptr<MountedVolume>> mounts_;
};

using MappedVolumes = MappedVolumesOver<::testing::Test>;

}  // namespace kivo::test
