// Fixtures of the storage tests: disk images and loop devices under the
// device names the system uses, real mounted volumes, /proc entries bound
// over from inside the test, the simulated disk's answer pages, and a
// stand-in for the hardware daemon.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "be_bytes.h"

namespace kivo::test {

// Makes /sbin/sfdisk answer "-l -uS -N<n> /dev/<disk>" the way the device's
// tool does: one line "device start end sectors type" for partition n, no
// header. Debian's sfdisk prints a whole listing (disk header, then a table
// with an extra size column) and ignores -N with -l, so the wrapper reads
// its dump (-d) and picks the partition.
void InstallDeviceSfdisk();
// Debian's own sfdisk, kept aside before any fake takes its place.
std::string DebianSfdisk();

// A sparse image of sizeMB, partitioned from an sfdisk script when given.
void MakeDiskImage(const std::string& path, int sizeMB, const std::string& sfdiskScript = {});

// An image attached to a loop device and shown at devPath (e.g. /dev/sdq),
// so that block requests such as BLKGETSIZE64 work. Detached when destroyed.
// With an offset and a size limit it shows a part of the image: a partition
// (/dev/sdq1) of a disk image.
class LoopDisk {
public:
    LoopDisk(const std::string& image, const std::string& devPath, unsigned long long offset = 0,
             unsigned long long sizeLimit = 0);
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;
    bool ok() const { return fd_ >= 0; }
    const std::string& loopPath() const { return loop_; }

private:
    std::string dev_, loop_;
    int fd_ = -1;
};

// A real file system of sizeMB made with mkfs.<fsType> (ext4, ext3, vfat)
// and mounted at mountPoint with the given options ("rw", "ro", ...).
class MountedVolume {
public:
    MountedVolume(const std::string& mountPoint, const std::string& fsType, int sizeMB,
                  const std::string& options = "rw");
    ~MountedVolume();
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;
    bool ok() const { return mounted_; }
    const std::string& devPath() const { return loop_; }

private:
    std::string mountPoint_, image_, loop_;
    int fd_ = -1;
    bool mounted_ = false;
};

// A device mounted at mountPoint with its mount options ("ro", "rw",
// file-system options); "ntfs" mounts through ntfs-3g. Unmounted when
// destroyed.
class DeviceMount {
public:
    DeviceMount(const std::string& devPath, const std::string& mountPoint, const std::string& fsType,
                const std::string& options = "rw");
    ~DeviceMount();
    DeviceMount(const DeviceMount&) = delete;
    DeviceMount& operator=(const DeviceMount&) = delete;
    bool ok() const { return mounted_; }

private:
    std::string mountPoint_;
    bool mounted_ = false;
};

// A disk image with partitions (MBR), shown at /dev/<name> and each
// partition at /dev/<name><n> on a loop device of its own, formatted
// (ext2/3/4, vfat, ntfs) and mounted; all undone when destroyed.
class PartitionedDisk {
public:
    struct Part {
        int start, sectors;               // in 512-byte sectors
        const char *type, *fs, *mount;   // sfdisk type ("83", "b", "7")
    };
    PartitionedDisk(const std::string& name, int sizeMB, const std::vector<Part>& parts);
    ~PartitionedDisk();
    PartitionedDisk(const PartitionedDisk&) = delete;
    PartitionedDisk& operator=(const PartitionedDisk&) = delete;
    bool ok() const { return why_.empty(); }
    // What failed, for the test's message.
    const std::string& why() const { return why_; }

private:
    std::string image_, why_;
    std::vector<std::unique_ptr<LoopDisk>> disks_;
    std::vector<std::unique_ptr<DeviceMount>> mounts_;
};

// A file system mounted without a block device (tmpfs, ...); options "ro",
// or the file system's own ("size=16k").
class MountedPseudo {
public:
    MountedPseudo(const std::string& mountPoint, const std::string& fsType,
                  const std::string& source = "none", const std::string& options = "");
    ~MountedPseudo();
    bool ok() const { return mounted_; }

private:
    std::string mountPoint_;
    bool mounted_ = false;
};

// Binds a fixture file over an existing /proc entry (e.g. /proc/meminfo)
// for the life of the object; the test is root in its own mount namespace.
class ProcFileBind {
public:
    ProcFileBind(const std::string& procPath, std::string_view content);
    ~ProcFileBind();
    bool ok() const { return bound_; }

private:
    std::string procPath_, fixture_;
    bool bound_ = false;
};

// Shadows a /proc folder (e.g. /proc/sys/kernel) with a tmpfs holding only
// the given files, for entries of the device's kernel this one lacks.
class ProcDirShadow {
public:
    explicit ProcDirShadow(const std::string& procDir);
    ~ProcDirShadow();
    bool ok() const { return mounted_; }
    void Put(const std::string& name, std::string_view content);
    void Remove(const std::string& name);

private:
    std::string dir_;
    bool mounted_ = false;
};

// The simulated disk's pages (platform_disk.h): write or remove its files
// and read back the command blocks it received.
struct SimDisk {
    explicit SimDisk(std::string name);
    ~SimDisk();
    void Put(const std::string& file, std::string_view bytes) const;
    void Remove(const std::string& file) const;
    std::vector<std::string> Commands() const;
    void ClearCommands() const;
    std::string dir;
};

// 512-byte ATA pages, built the way a drive sends them.
std::string SmartPage(const std::vector<std::vector<unsigned char>>& attrs, bool fixChecksum);
std::string ThresholdPage(const std::vector<std::pair<int, int>>& thresholds, bool fixChecksum);
// Identify data: texts stored with the characters of each word swapped;
// signature 0xA5 and checksum when withChecksum.
std::string IdentifyPage(std::string_view serial, std::string_view firmware, bool withChecksum,
                         bool packet = false);

// The model's port masks in /etc.defaults/kivoinfo.conf (empty text: key
// left out), and the port-multiplier list of one SCSI host.
void WritePortMasks(const std::string& usb, const std::string& esata, const std::string& internal,
                    const std::string& cache = {});
void WritePmList(const std::string& host, const std::string& deviceList);
// The masks of the usual model (USB 0x30000, eSATA 0x40, internal 0xf), with
// those the library keeps dropped so that it reads them again.
void UseModelPortMasks();

// /sys/block/<name> of a disk: device state, model and the device link.
void WriteSysBlock(const std::string& name, const std::string& state, const std::string& model = {},
                   const std::string& deviceLink = {});

// A stand-in hardware daemon: a child whose pid is in pidFile and that
// appends the number of each signal it receives to logFile; with a name, its
// process name (/proc/PID/comm) is that ("corvd" by default for corvd.pid).
class SignalRecorder {
public:
    SignalRecorder(const std::string& pidFile, const std::string& logFile, const std::string& name = {});
    ~SignalRecorder();
    pid_t pid() const { return pid_; }
    // Waits until n signals have been recorded (at most 30 s); returns them.
    std::vector<int> WaitFor(size_t n) const;
    // Every signal recorded so far, complete as to those sent before the
    // call: a fence signal above any the library sends follows them, and a process
    // takes its pending signals lowest number first. Two sends of one standard
    // signal that are both still pending arrive as one, so a test that counts
    // them asks after each.
    std::vector<int> Received();

private:
    std::vector<int> Recorded(size_t* fences) const;

    std::string pidFile_, logFile_;
    pid_t pid_ = -1;
    size_t fences_ = 0;
};

// In the VM (tests/vm): run folders for mdadm and LVM, LVM without udev, the
// standard port masks (internal sda-sdd, eSATA g, USB q and r), and each of
// the four disks partitioned alike: 4, 4 and 12 MiB, then an extended
// partition holding a logical one of 24 MiB (sdX5).
void PrepareVmStorage();

// Puts the recording fake tools/devsim/fakes/canned in place of the tool at
// path (e.g. "/sbin/mdadm"), forgetting earlier answers and arguments.
void InstallCannedTool(const std::string& path);
// Puts the recording dmsetup of tools/devsim/fakes in /sbin, with no
// mappings and no recorded calls.
void InstallRecordingDmsetup();
// Puts the wrapper tools/devsim/fakes/umount over Debian's umount, which
// refuses the device's "-k": the real unmount runs, the arguments are kept.
void InstallUmountWrapper();
// Copies a fake library of the build (tools/devsim/fakes: "libkivoha.so",
// ...) to path, forgetting its earlier calls and script. false when this
// build has none (the board's build is static and cannot load one).
bool InstallFakeLibrary(const std::string& built, const std::string& path);

// What the canned tool named `tool` answers to exactly these arguments (joined
// by blanks); empty args: to any others.
void CannedAnswer(const std::string& tool, const std::string& args, std::string_view out, int rc = 0);

// An md array of the host tests: /dev/md<num> as a regular file answering the
// md requests from `requests` (see platform_md.h), and its members in
// /sys/block/md<num>/md/dev-<name> with their state and slot files.
struct FixtureMember {
    std::string name;   // "sda5"
    std::string state;  // "in_sync"
    std::string slot;   // "0", "none"
};
void WriteFixtureArray(int num, const std::string& requests, const std::vector<FixtureMember>& members);
// The requests of an array of that level and member count (version 1.2,
// 3 MiB), idle unless sync says otherwise ("running done total").
std::string FixtureArrayRequests(int level, int raidDisks, const std::string& sync = "0 0 0");
// Members in sync, in slots from 0.
std::vector<FixtureMember> InSyncMembers(const std::vector<std::string>& names);
// Removes every fixture array.
void RemoveFixtureArrays();

// What the space tools write on the disks of a new space on the real array
// md: a version-4 super block naming the space, its group and the array.
bool WriteSpaceBlock(const char* md, int type, const char* path, const char* vg, const char* vgUuid);

// Bytes of the on-disk records: a text in a NUL-padded field of cb bytes
// (numbers: be_bytes.h).
std::string FixedField(const std::string& s, size_t cb);

// A fresh version-1 pool-metadata area on the group's real reserved volume,
// with these records added.
bool WritePoolArea(const char* vg, const std::vector<std::pair<std::string, std::string>>& records);

}  // namespace kivo::test
