// What the snapshot-origin operations share: dmsetup runs.
#pragma once

#include <string>
#include <vector>

namespace kivo::storage::snapshot {

constexpr const char* kDmsetup = "/sbin/dmsetup";

// Runs dmsetup with separate arguments, its output and errors discarded.
// true when it ran and exited 0. *pShown gets the command for the logs.
bool Dmsetup(const std::vector<std::string>& args, std::string* pShown = nullptr);

// The table of a snapshot-origin over the whole device below; empty when
// that is no block device, which is never handed to dmsetup.
std::string OriginTable(const char* szDevBelow);

}  // namespace kivo::storage::snapshot
