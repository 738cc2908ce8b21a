#pragma once

#include <string>

#include "kivo_service_link.h"
#include "kivo_share_set.h"

namespace kivo::servicelink {

// Volume kinds a service may use and the file-system types it may not.
struct RowSources {
    int sources;
    int excludedFs;
};
RowSources SourcesOf(const KIVOSERVICEINFO &service);
// 1 excluded by the mask, 0 allowed, -1 a type the mask cannot name.
int FsExcluded(int fsType, int mask);
// A service's own folder ("@name", "@database"): 1024:100, 0755, with the
// missing parents; a non-directory in the way is replaced. 0 / -1.
int PrepareServiceDir(const char *szPath);
// The path with "." and ".." resolved and no trailing slash, for comparing
// volumes; links are followed when the path exists.
std::string CanonicalPath(const char *szPath);

// Mounted, writable, of an allowed kind and file system.
bool Candidate(const struct _tag_KIVOVOLINFOLIST &vol, const RowSources &src);

}  // namespace kivo::servicelink
