// What the LVM operations share: the tools' paths and the listing parsers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo_lvm.h"

namespace kivo::storage::lvm {

constexpr const char* kVgs = "/sbin/vgs";
constexpr const char* kPvs = "/sbin/pvs";
constexpr const char* kLvm = "/sbin/lvm";
constexpr const char* kLvremove = "/sbin/lvremove";
constexpr const char* kVgremove = "/sbin/vgremove";
constexpr const char* kPvremove = "/sbin/pvremove";
constexpr const char* kDmsetup = "/sbin/dmsetup";
constexpr const char* kUmount = "/bin/umount";
constexpr const char* kRm = "/bin/rm";

// The fields of a listing line cut at its line break, split at blanks and
// '|', empty fields skipped.
std::vector<std::string> ListingFields(std::string_view line);

// A group line of the group listing (name, uuid, size, free, extent size)
// into pVg; false when a field is missing.
bool VgLineParse(std::string_view line, PLVM_VG_SB pVg);

// A line of a group's volume listing (name, uuid, size) into pLv, whose path
// becomes szVGPath "/" name; false when a field is missing.
bool LvLineParse(std::string_view line, const char* szVGPath, PLVM_LV_INFO pLv);

// Removes the PVs that `wanted` picks, with their "/dev/vg*" groups, until
// a pass removes none (fresh scan each pass). 0, or -1 when a scan fails.
int DiskPvRemove(const std::function<bool(const LVM_PV_SB&)>& wanted);

// Leading decimal digits as bytes ("62914560B" gives 62914560).
unsigned long long Bytes(const std::string& field);

}  // namespace kivo::storage::lvm
