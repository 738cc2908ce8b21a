/*
 * Holds two loops behind the string operations: one repeats KVLIBCStrVFormat until the text fits
 * its buffer, the other cuts a string into fields and pushes them on a list.
 */
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"

namespace kivo::core::string {

char* FormatLoop(char* buf, size_t* pcbAlloc, int* pcbOut, const char* format, va_list args)
{
    if (!format) {
        KVLIBCErrInvalidArgument("((void *)0) != format", __FILE_NAME__, __LINE__);
        return nullptr;
    }
    if (!buf) {
        *pcbAlloc = KVLIBSTR_FIRST_ALLOC;
        buf = static_cast<char*>(malloc(*pcbAlloc));
        if (!buf) {
            KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
            return nullptr;
        }
    }
    for (;;) {
        va_list copy;
        // Each pass needs a fresh copy, since vsnprintf uses up the va_list it is given and a
        // second pass could not read the arguments again.
        va_copy(copy, args);
        int r = KVLIBCStrVFormat(&buf, pcbAlloc, pcbOut, format, copy);
        va_end(copy);
        if (r == 0)
            return buf;
        if (r < 0) {
            free(buf);  // NULL already when the step itself gave the buffer up
            return nullptr;
        }
    }
}

int Split(const char* szIn, const char* szDelim, PKVLIBSZLIST* ppList, bool skipEmpty)
{
    if (!szIn || !szDelim || !ppList || !*ppList) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // strsep writes zero bytes into the text it cuts, so szIn itself must stay out of its reach.
    CPtr<char> copy(strdup(szIn));
    if (!copy) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    int n = 0;
    char* cursor = copy.get();
    while (cursor) {
        char* field = strsep(&cursor, szDelim);
        // Adjacent delimiters yield an empty field: "a,,b" cut at "," pushes 3 fields, or 2 with
        // skipEmpty.
        if (skipEmpty && !*field)
            continue;
        // A failed push ends the split, but fields pushed before it stay on the list.
        if (KVLIBCSzListPush(ppList, field) < 0)
            return -1;
        ++n;
    }
    return n;
}

}  // namespace kivo::core::string
