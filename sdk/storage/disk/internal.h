#pragma once

#include <string>
#include <string_view>

namespace kivo::storage {

// Opens path read-only and asks its size in bytes. 1 with *pBytes, 0 when
// the open fails with ENXIO (the disk is absent, nothing logged), -1 after
// logging the failed open or request.
int BlockDeviceBytes(const char* szPath, unsigned long long* pBytes);

// The device path with "/dev/" in front unless it is there already.
std::string WithDevPrefix(std::string_view dev);

}  // namespace kivo::storage

namespace kivo::storage {

// The device of a system partition: szRaidPath on models with RAID, else
// partition part of the first internal disk. 0, or -1 for a bad buffer.
int DevicePathByRaid(char* szDevPath, int cbDevPath, const char* szRaidPath, int part);

// The file of an external port kind: eSATA's or USB's, NULL (logged) for any other.
const char* PortKindFile(int type, const char* szEsata, const char* szUsb);

}  // namespace kivo::storage
