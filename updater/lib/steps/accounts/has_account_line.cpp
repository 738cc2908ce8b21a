/*
 * Looks an account name up by its line prefix.
 */
#include "steps/accounts/internal.h"

#include "kvlib_error.h"
#include "kvlib_file.h"

namespace kivo::updt {

bool HasAccountLine(const char* szFile, const std::string& name)
{
    char line[8];
    const int r = KVLIBCFileGetLine(szFile, (name + ":").c_str(), line, sizeof line, KVLIBC_FILE_LINE_PREFIX);
    // A line too long for the 8 bytes still proves the name is there.
    return r > 0 || (r < 0 && KVLIBCErrGet() == ERR_BUFFER_TOO_SMALL);
}

}  // namespace kivo::updt
