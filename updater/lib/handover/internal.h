// Helpers shared by the hand-over operations.
#pragma once

#include <string>

#include "handover.h"

namespace updt::handover {

bool Exists(const std::string &path);

// Removes the hand-over files of szVolume, so the next boot finds none.
void RemoveUpgradeFilesOf(const char *szVolume);

// Name i of a list of 64-byte slots (never longer than its slot).
std::string SlotName(const char *szNameSlots, int i);

// The migration names are relative to the package directory, the current
// directory of the run; outside programs start in "/", so they get the
// name made absolute.
std::string FromCurrentDir(const std::string &name);

}  // namespace updt::handover
