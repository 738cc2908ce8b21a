/*
 * Stores the direction without moving the cursor; the next KVLIBCBdbCursorGet turns it into a
 * step.
 */
#include "internal.h"
#include "kvlib_error.h"

extern "C" int KVLIBCBdbCursorSetType(PKVLIBBDB pDb, int type)
{
    if (!pDb || type < KVLIBBDB_CURSOR_AT || type > KVLIBBDB_CURSOR_PREV) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    pDb->cursorType = type;
    return 0;
}
