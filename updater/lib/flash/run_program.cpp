/*
 * Reduces the result of KVLIBCExec to a bool: only 0 counts as success.
 */
#include "internal.h"
#include "kvlib_exec.h"

namespace updt::flash {

bool RunProgram(const char* szProg, const char* a1, const char* a2, const char* a3, const char* a4)
{
    return KVLIBCExec(szProg, a1, a2, a3, a4) == 0;
}

}  // namespace updt::flash
