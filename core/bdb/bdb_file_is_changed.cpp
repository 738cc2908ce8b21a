#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>

#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbFileIsChanged(PKVLIBBDB pDb, const char *szFileName, int tolerance)
{
    if (!pDb || !szFileName) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct stat st;
    const time_t mtime = stat(szFileName, &st) == 0 ? st.st_mtime : 0;
    time_t stored;
    if (KVLIBCBdbFileSyncTimeGet(pDb, szFileName, &stored) != 0)
        return 1;
    // The stored value is 4 bytes: take the difference of the 32-bit values,
    // as the writer saw them, whatever the width of time_t.
    const int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(mtime) - static_cast<uint32_t>(stored));
    return std::llabs(static_cast<long long>(diff)) > static_cast<long long>(tolerance);
}
