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
