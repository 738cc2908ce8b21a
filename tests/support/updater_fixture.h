// Fixtures of the updater tests: the running system's version and model
// files, the model's RAID support, the system disk (its partition geometry
// at /dev/hda and its system partition as a real ext4 file system at the
// system device), and a package folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage_fixture.h"
#include "tools/devsim/package_builder.h"

namespace kivo::test {

// An installed system's "/etc.defaults" files below root ("" is the device root).
struct SystemVersion {
    std::string unique = "kivo_powerpc_nas4";
    int major = 4, minor = 2, buildphase = 0, buildnumber = 1200;
};
void WriteSystemVersion(const std::string& root, const SystemVersion& v);

// "supportraid" of the model, as "/bin/get_key_value" answers it.
void SetRaidSupport(bool yes);

// The system disk's partition table at /dev/hda (a sparse image): partition
// 1 from sector 63 with p1Sectors sectors, a swap partition, and the data
// partition 3 from sector p3Start.
void MakeSystemDiskGeometry(uint64_t p1Sectors, uint64_t p3Start);
// /dev/hda with no partition table at all.
void RemoveSystemDiskGeometry();

// The system partition: an ext4 file system of sizeMB on a loop device shown
// at devPath ("/dev/sda1", or "/dev/md0" on a RAID model), optionally with an
// installed system's version files on it.
class SystemPartition {
public:
    SystemPartition(const std::string& devPath, int sizeMB);
    ~SystemPartition();
    SystemPartition(const SystemPartition&) = delete;
    SystemPartition& operator=(const SystemPartition&) = delete;
    bool ok() const { return disk_ && disk_->ok(); }
    const std::string& devPath() const { return dev_; }

    // Runs a shell command with the file system mounted at a private place
    // (given as $M); returns its exit status.
    int WithMounted(const std::string& shellCmd, std::string* out = nullptr) const;
    void PutSystemVersion(const SystemVersion& v) const;
    void Fill(int leaveKB) const;  // leaves about leaveKB free

private:
    std::string dev_, image_;
    std::unique_ptr<LoopDisk> disk_;
};

// True when something is mounted at exactly mountPoint.
bool IsMountPoint(const std::string& mountPoint);
// Unmounts every mount at mountPoint (a test cleaning up after itself).
void UnmountAll(const std::string& mountPoint);

// Builds the package folder dir (fails the test when it cannot).
void MakePackage(const std::string& dir, const devsim::PackageSpec& spec);

}  // namespace kivo::test
