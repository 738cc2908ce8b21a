// What a target lays in its device root before its road: folders, the files
// around the one it fuzzes, the fuzzed file itself. A target that cannot lay
// them reaches nothing and would pass on every input, so each step here ends
// the run with what failed instead.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace fuzz {

[[noreturn]] void SetupFailed(const std::string& what);

// SetupFailed(what) unless ok.
void Need(bool ok, const std::string& what);

// The folder and those above it.
void MakeDirs(const std::string& dir);

// The file holds exactly these bytes (written in place, its folders made
// first) and has this mode.
void Write(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// The file is gone (a missing one is no failure).
void Remove(const std::string& path);

// Every entry of the folder whose name begins with the prefix is gone (a
// cache a target builds afresh for each input).
void RemoveStartingWith(const std::string& dir, const std::string& prefix);

// An empty memory file system over the folder (made first), once in the
// process and for it alone: for targets that rewrite synced files thousands
// of times.
void MountMemory(const std::string& dir);

// The file's bytes; "" when it cannot be read.
std::string Read(const std::string& path);

// The file's lines in sorted order, but those that begin with skip: two
// writes of the same records compared where their order may differ.
std::vector<std::string> SortedLines(const std::string& path, std::string_view skip);

}  // namespace fuzz
