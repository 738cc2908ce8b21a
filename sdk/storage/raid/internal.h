// What the md array operations share.
#pragma once

#include <string>

#include "kivo_raid.h"

namespace kivo::storage::raid {

// The level bit of an md level; 0 for a level without one.
int LevelBit(int mdLevel);

// N of "/dev/mdN"; false when the path does not scan that way.
bool MdNumber(const char* szPath, int* pNum);

// One member node from its sysfs directory ("/sys/block/mdN/md/dev-sda5").
int RaidDiskCreate(const char* szDir, PRAID_DISK_LIST* ppNode);

constexpr const char* kMdadm = "/sbin/mdadm";

}  // namespace kivo::storage::raid

namespace kivo::storage::raid {

// One line of an "mdadm -E" listing (line end already cut) into info: 0, or
// -1 after logging a malformed value.
int SuperblockLineParse(const std::string& line, PRAID_SB_INFO pInfo);

}  // namespace kivo::storage::raid

namespace kivo::storage::raid {

// After a failed md request: ENODEV (no array runs) records 0x0600 silently,
// anything else is logged with `what` and records 0x8000. Always -1.
int RequestFailed(const char* what);

}  // namespace kivo::storage::raid
