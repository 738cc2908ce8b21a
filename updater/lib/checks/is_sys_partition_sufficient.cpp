/*
 * Decides whether the system partition can hold an extracted system of a given size in KB.
 * SystemPartitionKB takes the size from the RAID device in bytes or from the partition table in
 * sectors, and the exported check compares it with the extract size plus a fixed reserve. An
 * unknown size, a negative request and an overflowing sum all give 0.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "checks.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_partition.h"
#include "kvlib_settings.h"

namespace {

constexpr const char *kRaidSystemDevice = "/dev/md0";

// Size of the system partition in KB, or -1 when it cannot be told.
long long SystemPartitionKB()
{
    if (KVLIBCConfSupportRaid()) {
        kivo::UniqueFd fd(open(kRaidSystemDevice, O_RDONLY | O_CLOEXEC));
        if (!fd) {
            KIVO_LOG(LOG_ERR, "Failed to open [%s]", kRaidSystemDevice);
            return -1;
        }
        unsigned long long bytes = 0;
        if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
            KIVO_LOG(LOG_ERR, "Failed to ioctl get size [BLKGETSIZE64]");
            return -1;
        }
        return static_cast<long long>(bytes / 1024);
    }
    const unsigned long long sectors = RCPartitionConfigs(1, "/dev/hda", nullptr, nullptr);
    if (sectors == ~0ULL) {
        KIVO_LOG(LOG_ERR, "RCPartitionConfigs(/dev/hda1) failed");
        return -1;
    }
    // A partition the new system grows before it unpacks counts at its grown size.
    const long long counted = IsSysPartitionResizable(static_cast<long long>(sectors))
                                  ? UPDT_SYSPART_RESIZED_SECTORS
                                  : static_cast<long long>(sectors);
    // Two sectors make one KB: 4096 sectors count as 2048.
    return counted / 2;
}

}  // namespace

extern "C" int IsSysPartitionSufficient(long long llExtractKB)
{
    const long long sizeKB = SystemPartitionKB();
    if (sizeKB < 0)
        return 0;
    long long needKB = 0;
    // A wrapped sum could come out small and pass, so overflow is caught here and marked with -1.
    if (llExtractKB < 0 || __builtin_add_overflow(llExtractKB, UPDT_SYSPART_RESERVE_KB, &needKB))
        needKB = -1;  // no partition holds that
    if (needKB < 0 || sizeKB < needKB) {
        // With needKB at -1 the line shows the requested size instead of the sum.
        KIVO_LOG(LOG_ERR, "System Partition is not sufficient. (%llu < %lld)",
                 static_cast<unsigned long long>(sizeKB), needKB < 0 ? llExtractKB : needKB);
        return 0;
    }
    return 1;
}
