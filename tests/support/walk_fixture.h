// A device of an old build for the walks of the step tables: its account,
// SMB, privilege, user-list, iSCSI, settings and wireless files, laid anew.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace kivo::test {

// The old iSCSI file of that device: one target with CHAP.
extern const std::string kOldIscsiConf;

// The device of build 500; "/tmp/VERSION.500" names its build.
void LayBuild500Device();

// The events of the four start-up walks, in the start-up order.
inline constexpr const char* kStartUpPoints[] = {"before_network_start", "before_space_assemble",
                                                 "before_corvd_start", "before_service_start"};

// The four start-up walks with the migration table, in the start-up order.
void StartUpWalks(const char* szVersionFile);

// Runs each start-up walk after the upgrade's walk has left once: each must
// leave the files (as snapshot reads them) as they were.
void ExpectStartUpWalksKeep(const char* szVersionFile, const std::map<std::string, std::string>& once,
                            const std::function<std::map<std::string, std::string>()>& snapshot);

}  // namespace kivo::test
