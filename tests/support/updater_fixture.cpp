/*
 * Builds the system state an updater test runs against: settings files, a disk image with a
 * partition table, and a real ext4 file system behind a loop device. The settings writers read the
 * present file, drop the one key they own and append it anew. The system partition is reached
 * through a short-lived mount, which both the version writer and the filler go through. Paths are
 * absolute, so these helpers belong inside the device root.
 */
#include "updater_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>

#include "devroot.h"
#include "tests/fakes/get_key_value.h"

namespace kivo::test {

void WriteSystemVersion(const std::string& root, const SystemVersion& v)
{
    const std::string info = root + "/etc.defaults/kivoinfo.conf";
    // Keep the model's other keys (supportraid, ...) where they stand.
    std::string kept;
    {
        // A missing file reads as empty, and the result then holds the unique key alone.
        std::istringstream in(FileExists(info) ? ReadFile(info) : "");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("unique=", 0) != 0)
                kept += line + "\n";
    }
    WriteFile(info, kept + "unique=\"" + v.unique + "\"\n");
    WriteFile(root + "/etc.defaults/VERSION",
              "majorversion=\"" + std::to_string(v.major) + "\"\nminorversion=\"" +
                  std::to_string(v.minor) + "\"\nbuildphase=\"" + std::to_string(v.buildphase) +
                  "\"\nbuildnumber=\"" + std::to_string(v.buildnumber) + "\"\n");
}

void SetRaidSupport(bool yes)
{
    const std::string info = "/etc.defaults/kivoinfo.conf";
    std::string kept;
    {
        std::istringstream in(FileExists(info) ? ReadFile(info) : "");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("supportraid=", 0) != 0)
                kept += line + "\n";
    }
    WriteFile(info, kept + "supportraid=\"" + (yes ? "yes" : "no") + "\"\n");
    InstallGetKeyValueFake();
}

void MakeSystemDiskGeometry(uint64_t p1Sectors, uint64_t p3Start)
{
    InstallDeviceSfdisk();
    const uint64_t p2Start = 63 + p1Sectors;
    // With p1Sectors 4000 and p3Start 10000, partition 2 starts at 4063 and gets 4913 sectors,
    // ending 1024 before partition 3. The comparison keeps the unsigned subtraction from wrapping;
    // with less room the size is a flat 1024.
    const uint64_t p2Sectors = p3Start > p2Start + 2048 ? p3Start - p2Start - 1024 : 1024;
    // The same numbers give 14096 sectors, 6 whole MB, plus 2: an 8 MB image, which leaves room
    // for partition 3's 2048 sectors.
    const int sizeMB = static_cast<int>((p3Start + 4096) * 512 / (1024 * 1024)) + 2;
    std::ostringstream script;
    script << "label: dos\nunit: sectors\n\n"
           << "/dev/hda1 : start=63, size=" << p1Sectors << ", type=83\n"
           << "/dev/hda2 : start=" << p2Start << ", size=" << p2Sectors << ", type=82\n"
           << "/dev/hda3 : start=" << p3Start << ", size=2048, type=83\n";
    MakeDiskImage("/dev/hda", sizeMB, script.str());
}

void RemoveSystemDiskGeometry()
{
    InstallDeviceSfdisk();
    MakeDiskImage("/dev/hda", 1);
}

SystemPartition::SystemPartition(const std::string& devPath, int sizeMB)
    : dev_(devPath)
{
    // "/dev/sda1" becomes "_dev_sda1", so each device path has an image file of its own.
    std::string flat = devPath;
    for (char& c : flat)
        if (c == '/')
            c = '_';
    image_ = "/.devsim/images/syspart" + flat + ".img";
    MakeDiskImage(image_, sizeMB);
    // -F lets mkfs work on a plain file. If it fails, disk_ stays null and ok() is false.
    if (Run("mkfs.ext4 -q -F '" + image_ + "' >/dev/null 2>&1") != 0)
        return;
    disk_ = std::make_unique<LoopDisk>(image_, dev_);
}

SystemPartition::~SystemPartition()
{
    // Members are destroyed only after this body, so the loop disk is released by hand before its
    // image is unlinked.
    disk_.reset();
    ::unlink(image_.c_str());
}

int SystemPartition::WithMounted(const std::string& shellCmd, std::string* out) const
{
    const std::string m = "/.devsim/syspart-view";
    Run("mkdir -p " + m);
    // A failed mount gives -1 and the command does not run. The mount point is one fixed path, and
    // the command must leave nothing open there or the plain unmount below is refused.
    if (::mount(dev_.c_str(), m.c_str(), "ext4", 0, nullptr) != 0)
        return -1;
    const int rc = Run("M=" + m + "; " + shellCmd, out);
    ::umount2(m.c_str(), 0);
    return rc;
}

void SystemPartition::PutSystemVersion(const SystemVersion& v) const
{
    const std::string stage = "/.devsim/sysversion";
    WriteSystemVersion(stage, v);
    WithMounted("mkdir -p $M/etc.defaults && cp " + stage + "/etc.defaults/* $M/etc.defaults/");
    // A stage left behind would pass its old keys on to the next call, because WriteSystemVersion
    // keeps what it finds.
    RemoveAll(stage);
}

void SystemPartition::Fill(int leaveKB) const
{
    // With 9000 KB available and leaveKB 100 the filler takes 8900 blocks of 1 KB. When there is
    // already less than leaveKB, no filler is written.
    WithMounted("avail=$(df -k --output=avail $M | tail -n 1); n=$((avail - " +
                std::to_string(leaveKB) +
                ")); [ $n -gt 0 ] && dd if=/dev/zero of=$M/filler bs=1024 count=$n 2>/dev/null; sync");
}

bool IsMountPoint(const std::string& mountPoint)
{
    std::ifstream in("/proc/mounts");
    for (std::string dev, dir, rest; in >> dev >> dir && std::getline(in, rest);)
        if (dir == mountPoint)
            return true;
    return false;
}

void UnmountAll(const std::string& mountPoint)
{
    // Mounts can be stacked on one point, so each turn takes one off; a failed unmount ends the
    // loop.
    while (IsMountPoint(mountPoint) && ::umount2(mountPoint.c_str(), MNT_DETACH) == 0) {
    }
}

void MakePackage(const std::string& dir, const devsim::PackageSpec& spec)
{
    // BuildPackage returns an error text, empty on success. The assertion leaves only this
    // function, so the calling test goes on after a failure.
    ASSERT_EQ(devsim::BuildPackage(dir, spec), "");
}

}  // namespace kivo::test
