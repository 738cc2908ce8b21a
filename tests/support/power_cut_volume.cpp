/*
 * Stacks an ext4 file system on a one-member RAID 1 on a device-mapper device, and cuts the power
 * by swapping that device's table while the rest stays in place. Cut loads the table that drops
 * writes, and Restore brings back the one that keeps them. Restore depends on its order: all
 * cached data must be written out while writes are still dropped, or it would reach the disk after
 * the cut.
 */
#include "power_cut_volume.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <mntent.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "devroot.h"

namespace kivo::test {
namespace {

// No udev in the VM: dmsetup makes its own nodes.
const char kDm[] = "DM_DISABLE_UDEV=1 dmsetup ";

}  // namespace

// The mapped device takes its name from the array: "/dev/md2" gives "cutmd2". A failed step leaves
// ok_ false and adds a test failure but throws nothing, so callers have to ask ok().
PowerCutVolume::PowerCutVolume(const std::string& partition, const std::string& md, const std::string& mountPoint)
    : partition_(partition), md_(md), mountPoint_(mountPoint), name_("cut" + md.substr(md.rfind('/') + 1))
{
    struct stat st;
    if (::stat(partition.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        ADD_FAILURE() << "no disk " << partition;
        return;
    }
    // Device-mapper tables accept a disk by its numbers, such as "8:5" for /dev/sda5.
    device_ = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    sectors_ = RunText("blockdev --getsz " + partition);
    const std::string mapped = "/dev/mapper/" + name_;
    // Each layer needs the one below, so the chain stops at the first failure. mdadm asks for
    // --force to make an array of one member, and --assume-clean spares the first resync.
    ok_ = Run(kDm + std::string("create ") + name_ + " --table '" + Table(false) + "'") == 0 &&
          Run("mdadm --create " + md + " --run --force --metadata=1.2 --level=1 --raid-devices=1 --assume-clean " +
              mapped + " >/dev/null 2>&1") == 0 &&
          Run("mkfs.ext4 -q -F " + md + " && mkdir -p " + mountPoint + " && mount -t ext4 " + md + " " +
              mountPoint) == 0;
    EXPECT_TRUE(ok_) << "no volume at " << mountPoint << ":\n" << RunText(kDm + std::string("table 2>&1"));
}

PowerCutVolume::~PowerCutVolume()
{
    // Taken down from the top, as a layer in use cannot be removed. The semicolons let every step
    // be tried, also after a constructor that got only halfway.
    Run("umount " + mountPoint_ + " 2>/dev/null; mdadm --stop " + md_ + " >/dev/null 2>&1; " + kDm + "remove " +
        name_ + " 2>/dev/null");
}

// With 1000 sectors on 8:5 the tables read "0 1000 linear 8:5 0" and "0 1000 flakey 8:5 0 0 1 1
// drop_writes".
std::string PowerCutVolume::Table(bool cut) const
{
    // Up for no second, down for one: down all the time, writes dropped
    // and reads passed.
    return "0 " + sectors_ + (cut ? " flakey " + device_ + " 0 0 1 1 drop_writes" : " linear " + device_ + " 0");
}

void PowerCutVolume::Load(bool cut)
{
    // A loaded table stays inactive until the resume, so no request meets a device without a
    // table.
    MustRun(kDm + std::string("suspend --nolockfs ") + name_ + " && " + kDm + "load " + name_ + " --table '" +
            Table(cut) + "' && " + kDm + "resume " + name_);
}

void PowerCutVolume::Cut()
{
    Load(true);
}

void PowerCutVolume::Restore()
{
    Unmount();
    // The array's own cache goes too (written, into the void, first).
    const int fd = ::open(md_.c_str(), O_RDONLY);
    // A block left in this cache could be read by the mount below as if it had reached the disk.
    EXPECT_TRUE(fd >= 0 && ::ioctl(fd, BLKFLSBUF, 0) == 0) << md_ << ": " << std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    Load(false);
    // ext4 replays its journal in this mount, as it does after a real power loss.
    EXPECT_EQ(::mount(md_.c_str(), mountPoint_.c_str(), "ext4", 0, nullptr), 0)
        << mountPoint_ << ": " << std::strerror(errno);
}

void PowerCutVolume::Unmount()
{
    // What is mounted on the volume's folders (an encrypted share) goes
    // first, the last mounted first; the killed operation's last processes
    // may still hold files open, or finish a mount, for a while.
    int rc = -1;
    // 200 rounds with pauses of 25 ms wait about five seconds. The mounts are read anew each
    // round, as one may still appear.
    for (int i = 0; i < 200; ++i) {
        std::vector<std::string> below;
        if (FILE* f = ::setmntent("/proc/self/mounts", "r")) {
            // The slash after the mount point keeps "/volume10" from counting as below "/volume1".
            while (const mntent* m = ::getmntent(f))
                if (std::string(m->mnt_dir).rfind(mountPoint_ + "/", 0) == 0)
                    below.push_back(m->mnt_dir);
            ::endmntent(f);
        }
        // Results are ignored: a mount that is still busy keeps the volume busy too, and the next
        // round tries both again.
        for (auto at = below.rbegin(); at != below.rend(); ++at)
            ::umount2(at->c_str(), 0);
        // Only a busy volume is worth waiting for; any other error ends the loop and is reported
        // below.
        if ((rc = ::umount2(mountPoint_.c_str(), 0)) == 0 || errno != EBUSY)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The search for processes that hold the volume is part of the message, so it runs only when
    // the unmount failed.
    EXPECT_EQ(rc, 0) << mountPoint_ << ": " << std::strerror(errno) << "\n"
                     << RunText("ls -l /proc/[0-9]*/cwd /proc/[0-9]*/root /proc/[0-9]*/fd/* 2>/dev/null | grep ' " +
                                mountPoint_ + "'; grep ' " + mountPoint_ + "' /proc/self/mounts");
}

// The functions keep copies of the pointers, not of the volumes, which must outlive the result.
// The volumes are cut one after another, in the order given.
PowerCut PowerCutOf(const std::vector<PowerCutVolume*>& volumes)
{
    return {[volumes] {
                for (PowerCutVolume* v : volumes)
                    v->Cut();
            },
            [volumes] {
                for (PowerCutVolume* v : volumes)
                    v->Restore();
            }};
}

}  // namespace kivo::test
