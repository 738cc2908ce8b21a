// The simulated md driver (see platform_md.h): a real md device answers the
// maker's requests from its sysfs folder; a regular file from its own lines.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <linux/fs.h>
#include <linux/major.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform_md.h"

namespace {

// Sets errno and gives the -1 the callers return, so a failing request ends in one statement.
int MdFail(int e)
{
    errno = e;
    return -1;
}

// A key given twice keeps its last value, while the values of "fail" lines add up in one string,
// each with a space on both sides for FixtureGate to search.
struct Fixture {
    std::map<std::string, std::string> keys;
    std::string fails;
};

// The lines of a regular file behind fd; false for any other kind of file.
bool ReadFixture(int fd, Fixture& fx)
{
    // A false here sends the caller on to the real device, and a failed fstat counts as "not a
    // regular file" too.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string text;
    char buf[4096];
    ssize_t n;
    // pread with an offset of its own leaves the descriptor's position alone, so each request on
    // the same fd reads the text from its start.
    off_t off = 0;
    while ((n = ::pread(fd, buf, sizeof buf, off)) > 0) {
        text.append(buf, static_cast<size_t>(n));
        off += n;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Only the first '=' divides, so a value may hold more of them; a line without one is
        // skipped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "fail")
            fx.fails += " " + value + " ";
        else
            fx.keys[key] = value;
    }
    return true;
}

// 0 when the request may go on, else -1 with errno.
int FixtureGate(const Fixture& fx, const char* request)
{
    // "array=none" is tested before the fail list, so ENODEV wins when both apply.
    auto it = fx.keys.find("array");
    if (it != fx.keys.end() && it->second == "none")
        return MdFail(ENODEV);
    // The spaces make it a whole-word search: "fail=info sync" is kept as " info sync " and fails
    // both requests, but "fail=resync" leaves "sync" working.
    if (fx.fails.find(std::string(" ") + request + " ") != std::string::npos)
        return MdFail(EIO);
    return 0;
}

// A missing key counts as 0, and so does a value that does not start with a number.
unsigned long long Num(const Fixture& fx, const char* key)
{
    auto it = fx.keys.find(key);
    return it == fx.keys.end() ? 0 : std::strtoull(it->second.c_str(), nullptr, 10);
}

// "/sys/dev/block/M:m/md/<name>" of a real md device, first line.
bool SysfsRead(int fd, const char* name, std::string& out)
{
    // Only a block device has such a folder; device 9:0 is looked up as
    // /sys/dev/block/9:0/md/<name>.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    char path[128];
    std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u/md/%s", major(st.st_rdev),
                  minor(st.st_rdev), name);
    std::ifstream in(path);
    if (!in)
        return false;
    std::getline(in, out);
    return true;
}

}  // namespace

extern "C" int PlatformMdArrayInfo(int fd, mdu_array_info_t *pInfo)
{
    Fixture fx;
    if (!ReadFixture(fd, fx))
        return ::ioctl(fd, GET_ARRAY_INFO, pInfo) == 0 ? 0 : -1;
    if (FixtureGate(fx, "info") != 0)
        return -1;
    // Fields the fixture has no key for reach the caller as 0.
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->major_version = static_cast<int>(Num(fx, "major_version"));
    pInfo->minor_version = static_cast<int>(Num(fx, "minor_version"));
    // Read as signed, since md gives some levels negative numbers, such as -1 for linear.
    pInfo->level = static_cast<int>(std::strtol(fx.keys["level"].c_str(), nullptr, 10));
    pInfo->size = static_cast<int>(Num(fx, "size"));
    pInfo->raid_disks = static_cast<int>(Num(fx, "raid_disks"));
    pInfo->active_disks = static_cast<int>(Num(fx, "active_disks"));
    pInfo->spare_disks = static_cast<int>(Num(fx, "spare_disks"));
    // Derived, not read: 4 raid disks and 1 spare give 5.
    pInfo->nr_disks = pInfo->raid_disks + pInfo->spare_disks;
    return 0;
}

// The size in bytes, from the kernel or the "bytes" key; *pullBytes is written only on success.
extern "C" int PlatformMdSize(int fd, unsigned long long *pullBytes)
{
    Fixture fx;
    if (!ReadFixture(fd, fx)) {
        unsigned long long bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0)
            return -1;
        *pullBytes = bytes;
        return 0;
    }
    if (FixtureGate(fx, "size") != 0)
        return -1;
    *pullBytes = Num(fx, "bytes");
    return 0;
}

// Gives 2 for a broken or failed array, 1 when at least one member is missing, else 0; a fixture's
// "state" number is passed on as it is.
extern "C" int PlatformMdArrayState(int fd, int *pState)
{
    Fixture fx;
    if (ReadFixture(fd, fx)) {
        if (FixtureGate(fx, "state") != 0)
            return -1;
        *pState = static_cast<int>(Num(fx, "state"));
        return 0;
    }
    std::string state, degraded;
    // No array_state entry means that fd is not an md device, hence ENOTTY; an md device without a
    // running array gets ENODEV below.
    if (!SysfsRead(fd, "array_state", state))
        return MdFail(ENOTTY);
    if (state == "clear" || state == "inactive")
        return MdFail(ENODEV);
    if (state == "broken" || state == "failed") {
        *pState = 2;
        return 0;
    }
    // RAID 0 and linear arrays have no "degraded" entry.
    *pState = SysfsRead(fd, "degraded", degraded) && std::strtol(degraded.c_str(), nullptr, 10) > 0 ? 1 : 0;
    return 0;
}

extern "C" int PlatformMdSyncProgress(int fd, PLATFORM_MD_SYNC *pSync)
{
    Fixture fx;
    if (ReadFixture(fd, fx)) {
        if (FixtureGate(fx, "sync") != 0)
            return -1;
        // Zeroed first, so a missing or short "sync" line leaves the remaining numbers at 0.
        PLATFORM_MD_SYNC s = {};
        std::sscanf(fx.keys["sync"].c_str(), "%llu %llu %llu", &s.running, &s.done, &s.total);
        *pSync = s;
        return 0;
    }
    std::string action, completed;
    // Read only to tell an md device from others; the text is overwritten by sync_action below.
    if (!SysfsRead(fd, "array_state", action))
        return MdFail(ENOTTY);
    PLATFORM_MD_SYNC s = {};
    // Arrays without redundancy have no sync_action: nothing ever runs. A
    // resync runs while sync_completed counts ("done / total") or waits
    // ("delayed"); "none" is an idle array, whatever sync_action says.
    if (SysfsRead(fd, "sync_action", action) && action != "idle" && action != "frozen" &&
        SysfsRead(fd, "sync_completed", completed)) {
        unsigned long long done = 0, total = 0;
        // "1024 / 4096" gives done 1024 and total 4096; "none" yields no number and leaves s all
        // zero.
        if (std::sscanf(completed.c_str(), "%llu / %llu", &done, &total) == 2) {
            s.running = 1;
            s.done = done;
            s.total = total;
        } else if (completed == "delayed") {
            std::string comp;
            s.running = 1;
            // component_size counts KiB and sync_completed 512-byte sectors, so 1000 becomes 2000;
            // an unreadable entry gives 1 rather than a total of 0.
            s.total = SysfsRead(fd, "component_size", comp) ? std::strtoull(comp.c_str(), nullptr, 10) * 2 : 1;
        }
    }
    *pSync = s;
    return 0;
}
