// In the VM (tests/vm): an ext4 volume whose power a test can cut. Its disk
// partition is shown through a device-mapper device (linear while the power
// is on, dm-flakey dropping every write once it is cut), a RAID 1 of that
// one member stands on it as a volume's array does, and the file system on
// the array is mounted at the volume's path.
#pragma once

#include <string>
#include <vector>

#include "crash_points.h"

namespace kivo::test {

class PowerCutVolume {
public:
    // partition "/dev/sda5", md "/dev/md2", mountPoint "/volume1".
    PowerCutVolume(const std::string& partition, const std::string& md, const std::string& mountPoint);
    ~PowerCutVolume();
    PowerCutVolume(const PowerCutVolume&) = delete;
    PowerCutVolume& operator=(const PowerCutVolume&) = delete;
    bool ok() const { return ok_; }
    // From now on the disk keeps no write (the suspend leaves the file
    // system unfrozen: a freeze would write back what a cut loses).
    void Cut();
    // Unmounted, with whatever is mounted below it (what the cache held
    // written into the void), the disk shown whole again and the volume
    // mounted from what it holds.
    void Restore();

private:
    std::string Table(bool cut) const;
    void Load(bool cut);
    void Unmount();

    std::string partition_, md_, mountPoint_, name_, sectors_, device_;
    bool ok_ = false;
};

// The cut and the restore of these volumes together, for RunToPowerCut.
PowerCut PowerCutOf(const std::vector<PowerCutVolume*>& volumes);

}  // namespace kivo::test
