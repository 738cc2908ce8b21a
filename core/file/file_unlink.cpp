/*
 * Passes the path straight to unlink: 0, or -1 with errno set.
 */
#include <unistd.h>

#include "kvlib_file.h"

extern "C" int KVLIBCFileUnlink(const char *szPath)
{
    return unlink(szPath);
}
