/*
 * Builds the disks, volumes, arrays and tools that the storage tests run against from image files,
 * loop devices, bind mounts and plain files. An image comes first, then a loop device over it,
 * then the device name or the mount, and the destructors undo them from the top. A failed attach
 * or mount is kept in the object, so a test asks ok() before it relies on one. Arrays, SMART pages
 * and /sys entries are only written as bytes. The fake tools keep their records under
 * /tmp/fake.NAME, which installing one clears, so canned answers are given after the installation.
 */
#include "storage_fixture.h"

#include <cerrno>
#include <fstream>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "devroot.h"
#include "kivo_pool_meta.h"
#include "kivo_space_block.h"
#include "platform_disk.h"
#include "sdk/storage/external/internal.h"
#include "tools/devsim/loop_device.h"
#include "tests/fakes/get_key_value.h"

namespace fs = std::filesystem;

namespace kivo::test {
namespace {

// Slashes become underscores: "/volume1" gives /.devsim/images/_volume1.img. Two objects made for
// the same name would share one image, so only one may live at a time.
std::string ImageFor(const std::string& what)
{
    std::string name = what;
    for (char& c : name)
        if (c == '/')
            c = '_';
    fs::create_directories("/.devsim/images");
    return "/.devsim/images/" + name + ".img";
}

}  // namespace

std::string DebianSfdisk()
{
    const std::string kept = "/usr/sbin/sfdisk.debian";
    // Copied only while sfdisk is still an ELF program; once the script of InstallDeviceSfdisk has
    // taken its place there is nothing worth keeping. The literal is split because \x7fE would be
    // read as one longer hex escape.
    if (!FileExists(kept) && ReadFile("/usr/sbin/sfdisk").rfind("\x7f" "ELF", 0) == 0)
        Run("cp -p /usr/sbin/sfdisk " + kept);
    return kept;
}

void InstallDeviceSfdisk()
{
    // The real program has to be kept before the next line overwrites it, as MakeDiskImage still
    // partitions with it.
    DebianSfdisk();
    WriteFile("/usr/sbin/sfdisk", ReadFile(SourceDir() + "/tools/devsim/fakes/sfdisk"), 0755);
}

void MakeDiskImage(const std::string& path, int sizeMB, const std::string& sfdiskScript)
{
    // truncate only changes the length of a file that exists, so without the removal the old
    // partition table and file system would stay in the image.
    RemoveAll(path);
    fs::create_directories(fs::path(path).parent_path());
    // The image is sparse: it takes space on the host only as blocks are written.
    Run("truncate -s " + std::to_string(sizeMB) + "M '" + path + "'");
    if (!sfdiskScript.empty()) {
        WriteFile("/tmp/.sfdisk.script", sfdiskScript);
        Run(DebianSfdisk() + " -q '" + path + "' < /tmp/.sfdisk.script >/dev/null 2>&1");
    }
}

LoopDisk::LoopDisk(const std::string& image, const std::string& devPath, unsigned long long offset,
                   unsigned long long sizeLimit)
    : dev_(devPath)
{
    // offset and sizeLimit cut out a window of the image in bytes, which is how one image serves
    // as a disk and as each of its partitions.
    fd_ = devsim::AttachLoop(image, &loop_, {.offset = offset, .sizeLimit = sizeLimit});
    if (fd_ < 0)
        return;
    // A bind mount of a device node needs a file to land on, so an empty one is made first.
    WriteFile(dev_, "");
    if (::mount(loop_.c_str(), dev_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

LoopDisk::~LoopDisk()
{
    // The bind comes off before the unlink, because a name that is a mount point cannot be
    // removed. The descriptor is closed last.
    if (fd_ >= 0) {
        ::umount2(dev_.c_str(), MNT_DETACH);
        ::unlink(dev_.c_str());
        ::close(fd_);
    }
}

MountedVolume::MountedVolume(const std::string& mountPoint, const std::string& fsType, int sizeMB,
                             const std::string& options)
    : mountPoint_(mountPoint), image_(ImageFor(mountPoint))
{
    MakeDiskImage(image_, sizeMB);
    // mkfs.vfat gets no options, as it does not share the -q and -F of the ext tools; there -F
    // allows a plain file instead of a block device.
    const std::string mkfs = fsType == "vfat" ? "mkfs.vfat '" + image_ + "'"
                                              : "mkfs." + fsType + " -q -F '" + image_ + "'";
    if (Run(mkfs + " >/dev/null 2>&1") != 0)
        return;
    fd_ = devsim::AttachLoop(image_, &loop_);
    if (fd_ < 0)
        return;
    fs::create_directories(mountPoint_);
    // Only the exact text "ro" has an effect; other options are ignored here, unlike in
    // DeviceMount.
    unsigned long flags = options == "ro" ? MS_RDONLY : 0;
    // Stays false after any of the earlier returns, so the destructor unmounts only what was
    // really mounted.
    mounted_ = ::mount(loop_.c_str(), mountPoint_.c_str(), fsType.c_str(), flags, nullptr) == 0;
    // The mount now holds the loop device; it detaches itself on unmount.
    ::close(fd_);
    fd_ = -1;
}

MountedVolume::~MountedVolume()
{
    if (mounted_)
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    ::unlink(image_.c_str());
}

DeviceMount::DeviceMount(const std::string& devPath, const std::string& mountPoint, const std::string& fsType,
                         const std::string& options)
    : mountPoint_(mountPoint)
{
    fs::create_directories(mountPoint_);
    if (fsType == "ntfs") {
        // Through FUSE, as the device mounts NTFS: the table says "fuseblk".
        const std::string opts = options.empty() ? "" : " -o '" + options + "'";
        mounted_ = Run("ntfs-3g" + opts + " '" + devPath + "' '" + mountPoint_ + "' >/dev/null 2>&1") == 0;
        return;
    }
    unsigned long flags = 0;
    std::string data;
    // Splits the options as mount(8) does: "ro,umask=0" becomes MS_RDONLY and the data "umask=0".
    // The loop ends because the last option puts pos one past the size; an empty string makes one
    // pass that adds nothing.
    for (size_t pos = 0; pos <= options.size();) {
        size_t comma = options.find(',', pos);
        if (comma == std::string::npos)
            comma = options.size();
        const std::string opt = options.substr(pos, comma - pos);
        if (opt == "ro")
            flags |= MS_RDONLY;
        else if (!opt.empty() && opt != "rw")
            data += (data.empty() ? "" : ",") + opt;
        pos = comma + 1;
    }
    // Null rather than an empty string when no option is left for the file system.
    mounted_ = ::mount(devPath.c_str(), mountPoint_.c_str(), fsType.c_str(), flags,
                       data.empty() ? nullptr : data.c_str()) == 0;
}

DeviceMount::~DeviceMount()
{
    if (mounted_)
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

PartitionedDisk::PartitionedDisk(const std::string& name, int sizeMB, const std::vector<Part>& parts)
    : image_(ImageFor("disk_" + name))
{
    // One line a partition, in sectors, becomes the script for sfdisk. They are numbered in the
    // order given, which the device names below rely on.
    std::string script = "label: dos\n";
    for (const auto& p : parts)
        script += "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.sectors) + ", type=" + p.type + "\n";
    MakeDiskImage(image_, sizeMB, script);
    // The whole disk gets its own loop device at offset 0, and each partition another over the
    // same image.
    disks_.push_back(std::make_unique<LoopDisk>(image_, "/dev/" + name));
    if (!disks_.back()->ok()) {
        why_ = "no loop device for /dev/" + name;
        return;
    }
    int n = 1;
    for (const auto& p : parts) {
        const std::string dev = "/dev/" + name + std::to_string(n++);
        // Sectors of 512 bytes become byte offsets: start 2048 gives 1048576. The ULL makes the
        // product 64 bits wide, so partitions beyond 4 GB do not wrap.
        disks_.push_back(std::make_unique<LoopDisk>(image_, dev, 512ULL * p.start, 512ULL * p.sectors));
        if (!disks_.back()->ok()) {
            why_ = "no loop device for " + dev;
            return;
        }
        const std::string fsName(p.fs);
        const std::string mkfs = fsName == "vfat"   ? "mkfs.vfat " + dev
                                 : fsName == "ntfs" ? "mkntfs -Q -F " + dev
                                                    : "mkfs." + fsName + " -q -F " + dev;
        // Each partition is attached, formatted and mounted before the next. The first failure
        // stops the work with its reason in why_, and what was made so far is left to the
        // destructor.
        if (Run(mkfs + " >/dev/null 2>&1") != 0) {
            why_ = mkfs + " failed";
            return;
        }
        mounts_.push_back(std::make_unique<DeviceMount>(dev, p.mount, fsName));
        if (!mounts_.back()->ok()) {
            why_ = dev + " not mounted at " + p.mount;
            return;
        }
    }
}

PartitionedDisk::~PartitionedDisk()
{
    // The mounts use the loop devices, so they go first, and the image under both goes last.
    mounts_.clear();
    disks_.clear();
    ::unlink(image_.c_str());
}

MountedPseudo::MountedPseudo(const std::string& mountPoint, const std::string& fsType,
                             const std::string& source, const std::string& options)
    : mountPoint_(mountPoint)
{
    fs::create_directories(mountPoint_);
    unsigned long flags = options == "ro" ? MS_RDONLY : 0;
    // Any other options go to the file system ("size=16k").
    const char* data = options.empty() || options == "ro" ? nullptr : options.c_str();
    mounted_ = ::mount(source.c_str(), mountPoint_.c_str(), fsType.c_str(), flags, data) == 0;
}

MountedPseudo::~MountedPseudo()
{
    if (mounted_)
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

ProcFileBind::ProcFileBind(const std::string& procPath, std::string_view content)
    : procPath_(procPath), fixture_("/.devsim/procfix" + procPath)
{
    // The content has to be there before the bind, and procPath must exist, since /proc takes no
    // new files. For /proc/mdstat the fixture is /.devsim/procfix/proc/mdstat.
    WriteFile(fixture_, content);
    bound_ = ::mount(fixture_.c_str(), procPath_.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

ProcFileBind::~ProcFileBind()
{
    if (bound_)
        ::umount2(procPath_.c_str(), MNT_DETACH);
}

ProcDirShadow::ProcDirShadow(const std::string& procDir) : dir_(procDir)
{
    // An empty tmpfs hides the whole folder, not just the names put later: whatever a test needs
    // from it must be given with Put. The real entries show again after the unmount.
    mounted_ = ::mount("storagefix", dir_.c_str(), "tmpfs", 0, "mode=0755") == 0;
}

ProcDirShadow::~ProcDirShadow()
{
    if (mounted_)
        ::umount2(dir_.c_str(), MNT_DETACH);
}

void ProcDirShadow::Put(const std::string& name, std::string_view content)
{
    WriteFile(dir_ + "/" + name, content);
}

void ProcDirShadow::Remove(const std::string& name)
{
    ::unlink((dir_ + "/" + name).c_str());
}

SimDisk::SimDisk(std::string name) : dir(std::string(PLATFORM_SIM_DISK_DIR) + "/" + name)
{
    // A folder left by a test that died would bring its old commands and answers along.
    RemoveAll(dir);
    fs::create_directories(dir);
}

SimDisk::~SimDisk()
{
    RemoveAll(dir);
}

void SimDisk::Put(const std::string& file, std::string_view bytes) const
{
    WriteFile(dir + "/" + file, bytes);
}

void SimDisk::Remove(const std::string& file) const
{
    ::unlink((dir + "/" + file).c_str());
}

std::vector<std::string> SimDisk::Commands() const
{
    std::vector<std::string> out;
    std::string all = ReadFile(dir + "/commands");
    size_t pos = 0;
    // A last line without a newline counts as a command too; an empty file gives an empty list.
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos)
            nl = all.size();
        out.push_back(all.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

void SimDisk::ClearCommands() const
{
    ::unlink((dir + "/commands").c_str());
}

namespace {

// Sets the last byte so that all 512 add up to 0 modulo 256. With only 0x10 in the page the sum is
// 0x10 and the byte 0xF0; without fix it is one more, 0xF1, so the check is sure to fail. A sum of
// 0 gives 0x100, which the cast turns into 0.
void SetChecksum(std::string& page, bool fix)
{
    unsigned sum = 0;
    for (size_t i = 0; i < 511; ++i)
        sum += static_cast<unsigned char>(page[i]);
    unsigned char ck = static_cast<unsigned char>(0x100 - (sum & 0xFF));
    page[511] = static_cast<char>(fix ? ck : static_cast<unsigned char>(ck + 1));
}

}  // namespace

std::string SmartPage(const std::vector<std::vector<unsigned char>>& attrs, bool fixChecksum)
{
    std::string page(512, '\0');
    page[0] = 0x10;  // revision, little-endian
    // 30 slots of 12 bytes start at byte 2, so slot 1 is at 14 and the last ends before 362.
    // Further attributes and bytes beyond a slot are dropped; short ones stay padded with zeros.
    for (size_t i = 0; i < attrs.size() && i < 30; ++i)
        for (size_t b = 0; b < attrs[i].size() && b < 12; ++b)
            page[2 + i * 12 + b] = static_cast<char>(attrs[i][b]);
    SetChecksum(page, fixChecksum);
    return page;
}

std::string ThresholdPage(const std::vector<std::pair<int, int>>& thresholds, bool fixChecksum)
{
    std::string page(512, '\0');
    page[0] = 0x10;
    // The same slots as in SmartPage, but only the first two bytes are filled: the attribute's
    // number and its threshold.
    for (size_t i = 0; i < thresholds.size() && i < 30; ++i) {
        page[2 + i * 12] = static_cast<char>(thresholds[i].first);
        page[2 + i * 12 + 1] = static_cast<char>(thresholds[i].second);
    }
    SetChecksum(page, fixChecksum);
    return page;
}

std::string IdentifyPage(std::string_view serial, std::string_view firmware, bool withChecksum,
                         bool packet)
{
    std::string page(512, '\0');
    page[0] = 0x40;
    page[1] = static_cast<char>(packet ? 0x85 : 0x00);
    // ATA text is stored with the two bytes of each word exchanged and padded with spaces: "AB12"
    // is laid down as "BA21". Text longer than its field is cut, so it cannot run into the next
    // one.
    auto putSwapped = [&](size_t at, size_t len, std::string_view text) {
        std::string padded(text.substr(0, len));
        padded.resize(len, ' ');
        for (size_t i = 0; i + 1 < len; i += 2) {
            page[at + i] = padded[i + 1];
            page[at + i + 1] = padded[i];
        }
    };
    putSwapped(20, 20, serial);
    putSwapped(46, 8, firmware);
    if (withChecksum) {
        page[510] = static_cast<char>(0xA5);
        // Byte 510 is part of the sum, so it must be set before the checksum is made, in both
        // branches.
        SetChecksum(page, true);
    } else {
        page[510] = 0x00;
        SetChecksum(page, false);
    }
    return page;
}

void WritePortMasks(const std::string& usb, const std::string& esata, const std::string& internal,
                    const std::string& cache)
{
    std::string text;
    const std::pair<const char*, const std::string*> keys[] = {
        {"usbportcfg", &usb}, {"esataportcfg", &esata}, {"internalportcfg", &internal}, {"cacheportcfg", &cache}};
    // An empty value leaves its key out of the file altogether, so a test can have a model that
    // does not set that mask. The file is replaced, and other keys in it are lost.
    for (const auto& [key, value] : keys)
        if (!value->empty())
            text += std::string(key) + "=\"" + *value + "\"\n";
    WriteFile("/etc.defaults/kivoinfo.conf", text);
}

void UseModelPortMasks()
{
    WritePortMasks("0x30000", "0x40", "0xf");
    // Reset after the write, so masks read from here on come from the new file.
    kivo::storage::PortMasksReset();
}

void WritePmList(const std::string& host, const std::string& deviceList)
{
    WriteFile("/sys/class/scsi_host/" + host + "/kivo_pm_info", "kivo_device_list=\"" + deviceList + "\"\n");
}

void WriteSysBlock(const std::string& name, const std::string& state, const std::string& model,
                   const std::string& deviceLink)
{
    const std::string dir = "/sys/block/" + name;
    RemoveAll(dir);
    fs::create_directories(dir);
    // With a link given, state and model are ignored: they would have to be written through the
    // link, into the folder it points at.
    if (!deviceLink.empty()) {
        ::symlink(deviceLink.c_str(), (dir + "/device").c_str());
        return;
    }
    if (!state.empty())
        WriteFile(dir + "/device/state", state);
    if (!model.empty())
        WriteFile(dir + "/device/model", model);
}

SignalRecorder::SignalRecorder(const std::string& pidFile, const std::string& logFile, const std::string& nameIn)
    : pidFile_(pidFile), logFile_(logFile)
{
    // The library signals the hardware daemon only when the pid is corvd's.
    const std::string name =
        nameIn.empty() && fs::path(pidFile).filename() == "corvd.pid" ? std::string("corvd") : nameIn;
    WriteFile(logFile_, "");
    // Opened before the fork, so the child needs nothing but write for its log. O_APPEND puts each
    // line at the end.
    const int logFd = ::open(logFile_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    sigset_t all, old;
    sigfillset(&all);
    // Blocked before the fork, so no signal can reach the child before it waits.
    pthread_sigmask(SIG_BLOCK, &all, &old);
    // The child inherits the full mask and never lifts it. Signals therefore stay pending until
    // sigwaitinfo takes them one by one, and none runs a handler or its default action, save
    // SIGKILL and SIGSTOP, which cannot be blocked.
    pid_ = ::fork();
    if (pid_ == 0) {
        if (!name.empty())
            ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
        for (;;) {
            const int sig = sigwaitinfo(&all, nullptr);
            if (sig < 0)
                continue;
            // SIGTERM is how the destructor ends the child, so it is never recorded.
            if (sig == SIGTERM)
                _exit(0);
            char buf[8];
            int n = 0;
            char rev[8];
            int v = sig;
            // Turns the number into text by hand, last digit first: 34 gives "43" in rev, then
            // "34" and a newline in buf. The line goes out in a single write.
            do {
                rev[n++] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v > 0);
            for (int i = 0; i < n; ++i)
                buf[i] = rev[n - 1 - i];
            buf[n] = '\n';
            if (::write(logFd, buf, static_cast<size_t>(n + 1)) < 0)
                _exit(1);
        }
    }
    // Only the parent comes here, and it gets back the mask it had before the fork.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(logFd);
    // Named before the pid is written: a reader of the pid file finds the name.
    const std::string comm = "/proc/" + std::to_string(pid_) + "/comm";
    // Waits up to 2 seconds, 400 times 5 ms. The kernel keeps 15 characters of a process name, so
    // a longer one is compared cut to that length.
    for (int i = 0; pid_ > 0 && !name.empty() && i < 400 && ReadFile(comm) != name.substr(0, 15) + "\n"; ++i)
        ::usleep(5000);
    if (pid_ > 0)
        WriteFile(pidFile_, std::to_string(pid_) + "\n");
}

SignalRecorder::~SignalRecorder()
{
    // The wait follows the signal, so no zombie keeps the pid and the child is gone before the pid
    // file is.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(pidFile_.c_str());
}

namespace {

// The fence of Received: above every signal the library sends, and one that
// qemu-user passes on (it keeps the two highest for itself).
int FenceSignal() { return SIGRTMAX - 2; }

}  // namespace

std::vector<int> SignalRecorder::Recorded(size_t* fences) const
{
    std::vector<int> got;
    *fences = 0;
    // Read from the start each time. A last line that has no newline yet is left for the next
    // reading, so half a number is never parsed.
    const std::string text = ReadFile(logFile_);
    for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        const int sig = std::stoi(text.substr(pos, nl - pos));
        if (sig == FenceSignal())
            ++*fences;
        else
            got.push_back(sig);
    }
    return got;
}

std::vector<int> SignalRecorder::WaitFor(size_t n) const
{
    std::vector<int> got;
    size_t fences = 0;
    // The result may hold more than n signals, since it is all that was logged by then; fences are
    // not counted among them.
    WaitUntil([&] {
        got = Recorded(&fences);
        return got.size() >= n;
    });
    return got;
}

std::vector<int> SignalRecorder::Received()
{
    // Linux hands out pending signals with the lowest number first, so the fence comes after all
    // that were pending before it. Once it is in the log, so are they. Ordinary signals do not
    // queue: two of the same number, both still pending, are recorded as one.
    if (pid_ <= 0 || ::kill(pid_, FenceSignal()) != 0) {
        ADD_FAILURE() << "the signal recorder cannot be reached: " << std::strerror(errno);
        return {};
    }
    // Counts over the object's whole life, because the log keeps the fences of earlier calls. The
    // second call waits for two, and real-time signals queue, so none is lost by merging.
    ++fences_;
    std::vector<int> got;
    size_t fences = 0;
    WaitUntil([&] {
        got = Recorded(&fences);
        return fences >= fences_;
    });
    return got;
}

void InstallCannedTool(const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    // Answers and recorded arguments of an earlier installation go, so CannedAnswer has to be
    // called after this.
    RemoveAll("/tmp/fake." + name + ".d");
    RemoveAll("/tmp/fake." + name + ".args");
    std::string target = path;
    // /sbin and /bin are links into the /usr overlay.
    if (target.rfind("/sbin/", 0) == 0 || target.rfind("/bin/", 0) == 0)
        target = "/usr" + target;
    // pvs, vgs and the other LVM tools are links to one program.
    ::unlink(target.c_str());
    // Written as a new file once the old name is unlinked; writing through the link would replace
    // the program that the other LVM tools share.
    WriteFile(target, ReadFile(SourceDir() + "/tools/devsim/fakes/canned"), 0755);
}

void InstallRecordingDmsetup()
{
    RemoveAll("/tmp/fake.dmsetup.d");
    RemoveAll("/tmp/fake.dmsetup.args");
    ::unlink("/usr/sbin/dmsetup");
    WriteFile("/usr/sbin/dmsetup", ReadFile(SourceDir() + "/tools/devsim/fakes/dmsetup"), 0755);
}

void InstallUmountWrapper()
{
    RemoveAll("/tmp/fake.umount.args");
    // Copied only the first time: on a second call /usr/bin/umount is already the wrapper, and
    // copying it would lose the real program.
    if (!FileExists("/usr/bin/umount.debian"))
        WriteFile("/usr/bin/umount.debian", ReadFile("/usr/bin/umount"), 0755);
    ::unlink("/usr/bin/umount");
    WriteFile("/usr/bin/umount", ReadFile(SourceDir() + "/tools/devsim/fakes/umount"), 0755);
}

bool InstallFakeLibrary(const std::string& built, const std::string& path)
{
    const std::string from = BuildDir() + "/fakes/" + built;
    // False tells the caller that the fake was not built; nothing has been changed then.
    if (!FileExists(from))
        return false;
    std::string target = path;
    if (target.rfind("/lib/", 0) == 0)
        target = "/usr" + target;
    // The stem drops only the last extension: libfoo.so clears /tmp/fake.libfoo.d, but libfoo.so.1
    // clears /tmp/fake.libfoo.so.d.
    const std::string name = fs::path(path).stem().string();
    RemoveAll("/tmp/fake." + name + ".d");
    RemoveAll("/tmp/fake." + name + ".calls");
    ::unlink(target.c_str());
    // The unlink before it gives the new library its own inode, so a process that has the old one
    // mapped keeps its bytes.
    WriteFile(target, ReadFile(from), 0755);
    return true;
}

void CannedAnswer(const std::string& tool, const std::string& args, std::string_view out, int rc)
{
    std::string key = args;
    // The arguments become a file name: "-o name /dev/md2" gives -o_name__dev_md2.out and .rc.
    // Arguments that differ only in a space against a slash share one answer. Empty arguments
    // write plain out and rc.
    for (char& c : key)
        if (c == ' ' || c == '/')
            c = '_';
    const std::string dir = "/tmp/fake." + tool + ".d/";
    const std::string base = args.empty() ? dir : dir + key + ".";
    WriteFile(base + "out", out);
    WriteFile(base + "rc", std::to_string(rc));
}

void WriteFixtureArray(int num, const std::string& requests, const std::vector<FixtureMember>& members)
{
    const std::string md = "md" + std::to_string(num);
    RemoveAll("/sys/block/" + md);
    // The device is an ordinary file that holds key=value text, as FixtureArrayRequests makes it,
    // not a block device.
    WriteFile("/dev/" + md, requests);
    fs::create_directories("/sys/block/" + md + "/md");
    // Each member gets a folder such as md2/md/dev-sda3 with its state and slot, each ending in a
    // newline as sysfs prints them.
    for (const auto& m : members) {
        const std::string dir = "/sys/block/" + md + "/md/dev-" + m.name;
        WriteFile(dir + "/state", m.state + "\n");
        WriteFile(dir + "/slot", m.slot + "\n");
    }
}

void PrepareVmStorage()
{
    ::mkdir("/run", 0755);
    ::mkdir("/run/mdadm", 0755);
    ::mkdir("/run/lock", 0755);
    // No udev in the VM: LVM makes its own device nodes.
    WriteFile("/etc/lvm/lvm.conf",
              "devices { obtain_device_list_from_udev = 0 }\n"
              "activation { udev_sync = 0 udev_rules = 0 monitoring = 0 }\n"
              "global { use_lvmlockd = 0 }\n");
    InstallGetKeyValueAnswer("yes");
    UseModelPortMasks();
    // Partitions 1 to 3 are primary, of 4, 4 and 12 MB. The fourth is the extended one over the
    // rest, so the 24 MB one inside it is number 5.
    for (const char* d : {"sda", "sdb", "sdc", "sdd"})
        Run(std::string("printf 'label: dos\\n,4M\\n,4M\\n,12M\\n,,E\\n,24M\\n' | sfdisk -q /dev/") + d +
            " >/dev/null 2>&1");
}

std::string FixtureArrayRequests(int level, int raidDisks, const std::string& sync)
{
    return "major_version=1\nminor_version=2\nlevel=" + std::to_string(level) + "\nsize=1024\nraid_disks=" +
           std::to_string(raidDisks) + "\nbytes=3145728\nsync=" + sync + "\n";
}

std::vector<FixtureMember> InSyncMembers(const std::vector<std::string>& names)
{
    std::vector<FixtureMember> m;
    int slot = 0;
    // Slots follow the order of the names: sda3 and sdb3 get 0 and 1.
    for (const auto& n : names)
        m.push_back({n, "in_sync", std::to_string(slot++)});
    return m;
}

void RemoveFixtureArrays()
{
    // With the error code a missing /sys/block gives an empty loop instead of an exception, so
    // this may run before anything was written.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/sys/block", ec))
        if (e.path().filename().string().rfind("md", 0) == 0) {
            RemoveAll("/dev/" + e.path().filename().string());
            RemoveAll(e.path().string());
        }
}

// Stores the space block for the array md as it is now, so the array must exist already. path, vg
// and vgUuid are copied with strcpy and must fit their fields; vgUuid is needed whenever vg is
// given.
bool WriteSpaceBlock(const char* md, int type, const char* path, const char* vg, const char* vgUuid)
{
    PRAID_INFO r = nullptr;
    char uuid[64];
    // These two calls report success with 1, while KIVOSpaceBlockSet below does so with 0. r
    // starts as null and is freed on the failure path too.
    if (KIVORaidInfoGet(md, &r) != 1 || KIVORaidUUIDGet(md, uuid, sizeof uuid) != 1) {
        KIVORaidInfoFree(r);
        return false;
    }
    PKIVO_BLOCK b = KIVOSpaceBlockAlloc();
    KIVOSpaceBlockReset(b);
    std::strcpy(b->szMagic, KIVO_BLOCK_MAGIC);
    b->spaceType = type;
    std::strcpy(b->szPath, path);
    if (vg) {
        b->hasLvm = 1;
        std::strcpy(b->szVgPath, vg);
        std::strcpy(b->szVgUUID, vgUuid);
        b->designedPvCount = 1;
    }
    KVLIBCSzListPush(&b->pRaidUUIDList, uuid);
    SPACE_INFO s = {};
    // The list node lives on the stack and only borrows r, so r is freed by itself at the end,
    // after the block is written.
    RAID_LIST l = {r, nullptr};
    s.containerKind = 2;
    s.pRaids = &l;
    const bool ok = KIVOSpaceBlockSet(&s, b) == 0;
    KIVOSpaceBlockFree(b);
    KIVORaidInfoFree(r);
    return ok;
}

std::string FixedField(const std::string& s, size_t cb)
{
    // FixedField("ab", 4) gives "ab" and two zero bytes. Text of cb bytes or more is cut and has
    // no closing zero.
    std::string f = s.substr(0, cb);
    f.resize(cb, '\0');
    return f;
}

bool WritePoolArea(const char* vg, const std::vector<std::pair<std::string, std::string>>& records)
{
    const std::string area = std::string(vg) + "/" + POOL_META_AREA_NAME;
    // The magic is padded to its 64 bytes, and the two numbers follow it directly.
    const std::string header = FixedField(POOL_META_MAGIC, 64) + Be32(1) + Be32(0);
    const int fd = ::open(area.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    // The header is written and the descriptor closed before the library opens the area, so it
    // finds the magic in place. A short write counts as a failure.
    const bool written = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
    ::close(fd);
    POOL_META meta = {};
    POOL_META_OPERATOR ops = {};
    if (!written || KIVOSpacePoolMetaOpen(vg, O_RDWR, &meta, &ops) != 0)
        return false;
    bool ok = true;
    // The call stands before "&& ok", so every record is tried even after one has failed, and the
    // result still tells of the failure.
    for (const auto& [k, v] : records)
        ok = ops.pfnAdd(&meta, k.c_str(), v.c_str()) == 0 && ok;
    KIVOSpacePoolMetaClose(&meta);
    return ok;
}

}  // namespace kivo::test
