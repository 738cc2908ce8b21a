// Runs an outside tool without a shell, with what it reads and writes wired up:
// a secret handed on its standard input (never in argv or a log), its output
// kept in a string or written to a file. The child is set up as KVLIBCExec's:
// no lock files, its own session, "/" as working directory and only PATH (plus
// `env`) in its environment. C++ only; not part of the C interface.
#pragma once

#include <string>

#include "kvlib_error.h"

namespace kivo {

// A value a caller, a file or the network gave, bound for an outside
// command's arguments where the command has no end of options or the
// value's place is fixed: true when the command cannot take it for an
// option; false, with 0x0D00 set, when it begins with '-' (or is NULL).
inline bool NotAnOption(const char* szValue)
{
    if (szValue && szValue[0] != '-')
        return true;
    KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
    return false;
}

struct ToolIo {
    const char* szStdin = nullptr;     // written to the tool's standard input, then closed
    const char* szOutFile = nullptr;   // standard output to this file (created 0644, truncated)
    bool bErrToOut = false;            // standard error joins standard output
    std::string* pOut = nullptr;       // standard output kept here (when no szOutFile)
    std::string* pErr = nullptr;       // standard error kept here (when not bErrToOut)
    const char* const* env = nullptr;  // further "NAME=value" entries, NULL-ended
};

// argv[0] is the program's path. The exit status (255 when it cannot be
// executed), or -1 with 0x2A00 when it could not be started or waited for or
// was killed by a signal (0x0900 when szOutFile cannot be opened).
int RunTool(const char* const argv[], const ToolIo& io = {});

}  // namespace kivo
