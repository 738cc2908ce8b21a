// What the share-changing operations share: the parts of a share path and
// the test that a path is a share folder that may be removed or opened up.
#pragma once

#include <string>
#include <string_view>

#include "kivo_cxx/raii.h"
#include "kivo_share_set.h"

namespace kivo::shareset {

// "/volume1/data/x" gives "/volume1"; false (logged "Bad parameters") when
// the path has no second '/'.
bool ShareMovePathVolumeGet(std::string_view path, std::string& out);
// The text after the last '/'; false (logged) without one.
bool ShareMovePathBaseGet(std::string_view path, std::string& out);
// The path up to its last '/', or the path itself without one.
std::string ShareMovePathDirGet(std::string_view path);

// True for "/volume<x>/<folder>[/...]" with no empty, "." or ".." component
// and no symbolic link among the components that exist: what "rm -Rf",
// "chmod 0777" and renames run as root may be given. False sets 0x9A00.
bool IsShareFolderPath(std::string_view path);

}  // namespace kivo::shareset

namespace kivo::shareset {

// Step 2 of the move: the copy in "@tmp" of the new volume replaces the new
// path; the old tree is removed only with bRemoveOld.
int ShareMoveFromTmp(const char *szOld, const char *szNew, bool bRemoveOld);

}  // namespace kivo::shareset
