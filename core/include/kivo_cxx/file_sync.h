// Putting what a change made on disk before it is relied on: a kill keeps
// the page cache, a power cut does not.
#pragma once

#include <string_view>

namespace kivo {

// fsync of the folder that holds path (a linked folder followed): a name
// that a rename, a copy or a removal changed there lasts only then. 0, or -1
// with errno set.
int SyncFolderOf(std::string_view path);

// syncfs of the file system that holds szPath (links followed), or of its
// nearest folder that is there when szPath is not: after a copy
// of a whole tree one call puts every file and folder of it on disk, where
// an fsync of each would cost a flush apiece. 0, or -1 with errno set.
int SyncFileSystemOf(const char* szPath);

}  // namespace kivo
