/*
 * Returns the next non-empty field, cutting the caller's text in place and moving the cursor on;
 * null once the text is used up.
 */
#include <cstring>

#include "kvlib_string.h"

extern "C" char *KVLIBCStrSepNonEmpty(char **ppCursor, const char *szDelim)
{
    if (!ppCursor || !szDelim)
        return nullptr;
    while (*ppCursor) {
        char *field = strsep(ppCursor, szDelim);
        if (*field)
            return field;
    }
    return nullptr;
}
