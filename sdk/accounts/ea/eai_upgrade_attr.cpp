/*
 * Moves one attribute file of layout 0 to its new name, returning 0 when moved, 1 when the new
 * name exists and 2 when there is nothing to move.
 */
#include <string>

#include "internal.h"
#include "kvlib_error.h"
#include "kvlib_exec.h"

using namespace kivo::ea;

extern "C" int EAIUpgradeAttr(const char *szPath, const char *szName)
{
    char oldPath[4096];
    if (!szPath || !szName || EAPath(0, szPath, szName, oldPath, sizeof oldPath) != 0)
        return -1;
    std::string newPath(oldPath);
    // Only a colon in the last component changes, as in "a:b" to "a@b". Without one both paths are
    // equal, and an existing file gives 1.
    const size_t colon = newPath.rfind(':');
    if (colon != std::string::npos && colon > newPath.rfind('/'))
        newPath[colon] = '@';
    if (Exists(newPath.c_str()))
        return 1;
    if (!Exists(oldPath))
        return 2;
    // A move that did not happen is no conversion.
    if (KVLIBCExec("/bin/mv", oldPath, newPath.c_str(), nullptr, nullptr) != 0) {
        KVLIBC_ERR_SET(ERR_MOVE_FAILED);
        return -1;
    }
    return 0;
}
