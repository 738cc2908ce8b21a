// Helpers shared by the progress, message and update-log writers.
#pragma once

#include "kivo_cxx/raii.h"

namespace updt::progress {

// The files live in folders every user can write ("/tmp"): a link, a file of
// another owner, a second name of some other file or anything but a regular
// file there is someone else's doing, and is taken out of the way (removed,
// a folder set aside whole) so that the writer makes the file anew.

// Leaves szPath absent or a regular file of this user with one name. False
// when something else stays in the way.
bool ClaimOwnFile(const char *szPath);

// Opens szPath read-write as such a file, making it (empty, mode 0644) when
// absent; never through a link. An empty UniqueFd on failure, errno set.
kivo::UniqueFd OpenOwnFile(const char *szPath);

}  // namespace updt::progress
