// The device root's fault plan (platform_fault.h). The simulated flash asks
// it before every request. The plan is read once and kept; only the open of a
// device looks at the file again (one stat), so that a plan a test rewrites
// between two operations is taken in, while the many reads and writes of one
// operation cost nothing.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "kivo_cxx/raii.h"
#include "platform_fault.h"

namespace {

// Indexed by PLATFORM_FAULT_KIND, so the order must follow the enum.
const char* const kKindNames[PLATFORM_FAULT_KIND_COUNT] = {"open",  "read", "write", "erase",
                                                            "info", "lock", "driver"};

// One fail or flip directive. kind and count matter to fail rules, offset to flip rules; both use
// device and first.
struct Rule {
    bool flip = false;
    int kind = PLATFORM_FAULT_WRITE;
    std::string device; // "*" for any
    unsigned long long first = 0;
    unsigned long long count = 1; // 0: every one from first on
    unsigned long long offset = 0;
};

// The plan together with the process's progress through it. Assigning a fresh Plan therefore also
// restarts the counters and the kill budget.
struct Plan {
    bool loaded = false;
    struct stat stamp = {};
    bool present = false;
    std::vector<Rule> rules;
    bool trace = false;
    bool kill = false;
    unsigned long long killBytes = 0;
    // Bytes written across all devices, compared with killBytes.
    unsigned long long written = 0;
    // Events per device and kind. A "*" rule is also judged by each device's own count, so N = 2
    // hits the second event of every device.
    std::map<std::pair<std::string, int>, unsigned long long> counts;
};

Plan& ThePlan()
{
    static Plan plan;
    return plan;
}

int KindOf(const char* name)
{
    for (int k = 0; k < PLATFORM_FAULT_KIND_COUNT; ++k)
        if (std::strcmp(name, kKindNames[k]) == 0)
            return k;
    return -1;
}

// Best effort: a log that cannot be opened or written does not change the outcome of the simulated
// request.
void Append(const char* path, const std::string& line)
{
    const kivo::UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd)
        return;
    const std::string text = line + "\n";
    (void)!::write(fd.get(), text.data(), text.size());
}

void Parse(Plan& p)
{
    FILE* f = std::fopen(PLATFORM_FAULT_PLAN, "re");
    if (!f)
        return;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (char* hash = std::strchr(line, '#'))
            *hash = '\0';
        char w1[32] = {}, w2[256] = {}, w3[256] = {};
        unsigned long long a = 0, b = 0;
        // n is the number of fields read. "fail write /dev/mtd3 2 3" gives n = 5, first 2 and
        // count 3. A flip line has its number where w3 stands, so it is scanned again below.
        const int n = std::sscanf(line, "%31s %255s %255s %llu %llu", w1, w2, w3, &a, &b);
        if (n <= 0)
            continue;
        Rule r;
        if (std::strcmp(w1, "fail") == 0 && n >= 4 && KindOf(w2) >= 0) {
            r.kind = KindOf(w2);
            r.device = w3;
            r.first = a;
            r.count = n >= 5 ? b : 1;
            p.rules.push_back(r);
        } else if (std::strcmp(w1, "flip") == 0 && n >= 3) {
            // flip DEVICE N [OFFSET]: the numbers follow the device
            unsigned long long nth = 0, off = 0;
            const int m = std::sscanf(line, "%*s %*s %llu %llu", &nth, &off);
            if (m < 1)
                continue;
            r.flip = true;
            r.device = w2;
            r.first = nth;
            r.offset = m >= 2 ? off : 0;
            p.rules.push_back(r);
        } else if (std::strcmp(w1, "kill") == 0 && n >= 2) {
            p.kill = std::sscanf(w2, "%llu", &p.killBytes) == 1;
        } else if (std::strcmp(w1, "trace") == 0) {
            p.trace = true;
        }
    }
    std::fclose(f);
}

// Device and inode notice a file replaced by rename; the nanoseconds notice a rewrite within the
// same second.
bool SameStamp(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// force reloads regardless; recheck only compares the file with the stamp and keeps plan and
// counters when nothing changed.
void LoadPlan(bool force, bool recheck)
{
    Plan& p = ThePlan();
    if (!force && p.loaded && !recheck)
        return;
    struct stat st = {};
    const bool present = ::stat(PLATFORM_FAULT_PLAN, &st) == 0;
    if (!force && p.loaded && present == p.present && (!present || SameStamp(st, p.stamp)))
        return;
    // Clearing first keeps the old rules from staying beside the new ones.
    p = Plan{};
    // Set even when there is no file, so later events do not look for it again until an open.
    p.loaded = true;
    p.present = present;
    p.stamp = st;
    if (present)
        Parse(p);
}

bool Matches(const Rule& r, const char* szDevice)
{
    return r.device == "*" || r.device == szDevice;
}

}  // namespace

extern "C" {

const char* PlatformFaultKindName(int kind)
{
    return kind >= 0 && kind < PLATFORM_FAULT_KIND_COUNT ? kKindNames[kind] : nullptr;
}

int PlatformFaultEvent(const char* szDevice, int kind)
{
    LoadPlan(false, kind == PLATFORM_FAULT_OPEN);
    Plan& p = ThePlan();
    // Without a plan nothing is counted, so counts begin when a plan is loaded.
    if (!p.present || !szDevice || !PlatformFaultKindName(kind))
        return 0;
    const unsigned long long n = ++p.counts[{szDevice, kind}];
    const std::string event = std::string(kKindNames[kind]) + " " + szDevice + " " + std::to_string(n);
    if (p.trace)
        Append(PLATFORM_FAULT_TRACE, event);
    for (const auto& r : p.rules) {
        if (r.flip || r.kind != kind || !Matches(r, szDevice) || n < r.first)
            continue;
        // With first 2 and count 3, events 2, 3 and 4 fail and event 5 passes.
        if (r.count != 0 && n >= r.first + r.count)
            continue;
        Append(PLATFORM_FAULT_FIRED, event);
        return EIO;
    }
    return 0;
}

// Uses the plan as loaded and never reads it, so PlatformFaultEvent has to come first.
size_t PlatformFaultWriteAllowance(size_t cb)
{
    const Plan& p = ThePlan();
    if (!p.present || !p.kill)
        return cb;
    // The comparison keeps the unsigned subtraction from wrapping. With a budget of 100, 90
    // written and cb 16, 10 bytes are allowed.
    const unsigned long long left = p.killBytes > p.written ? p.killBytes - p.written : 0;
    return left < cb ? static_cast<size_t>(left) : cb;
}

int PlatformFaultFlip(const char* szDevice, size_t cb, size_t* pOffset)
{
    Plan& p = ThePlan();
    if (!p.present || !szDevice || cb == 0)
        return 0;
    const auto it = p.counts.find({szDevice, PLATFORM_FAULT_WRITE});
    // PlatformFaultEvent has already counted this write, so n is its own number.
    const unsigned long long n = it == p.counts.end() ? 0 : it->second;
    for (const auto& r : p.rules) {
        if (!r.flip || !Matches(r, szDevice) || r.first != n)
            continue;
        // An offset past the end falls on the last byte: 600 in a 512-byte write gives 511.
        const size_t off = r.offset < cb ? static_cast<size_t>(r.offset) : cb - 1;
        if (pOffset)
            *pOffset = off;
        Append(PLATFORM_FAULT_FIRED, std::string("flip ") + szDevice + " " + std::to_string(n));
        return 1;
    }
    return 0;
}

void PlatformFaultAfterWrite(size_t cbWritten)
{
    Plan& p = ThePlan();
    if (!p.present || !p.kill)
        return;
    p.written += cbWritten;
    if (p.written >= p.killBytes) {
        // Logged before the signal, since SIGKILL leaves no chance to do so afterwards.
        Append(PLATFORM_FAULT_FIRED, "kill " + std::to_string(p.killBytes));
        ::kill(::getpid(), SIGKILL);
    }
}

void PlatformFaultReload(void)
{
    LoadPlan(true, true);
}

}  // extern "C"
