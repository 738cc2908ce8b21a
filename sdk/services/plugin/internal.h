#pragma once

#include <string_view>

#include "kivo_cxx/err_state.h"

namespace kivo::plugin {

// True when the probe's first line (trimmed, one pair of quotes removed)
// reads as "%d.%d" with this major and a minor not above this one.
bool VersionAdmits(std::string_view line, int major, int minor);

// The module's interface version; false for a module not in the table.
bool ModuleVersion(const char *szModule, int *pMajor, int *pMinor);

// True when the candidate is a regular file in a folder that only root can
// change, owned by root and writable by nobody else.
bool TrustedCandidate(const char *szDir, const char *szPath);

// Runs the candidate with "--sdk-mod-ver" for at most the plug-in limit and
// reads the first line of its output; false (error state set) when it could
// not be run or printed nothing.
bool ProbeVersion(const char *szPath, char *szLine, int cbLine);

extern const char *const kPluginPath;

// A plug-in never changes the code the surrounding operation reports.
using KeepErrState = ::kivo::KeepErrState;

}  // namespace kivo::plugin
