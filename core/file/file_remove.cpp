/*
 * Deletes a file or an empty folder; a failure shows in errno, with no library error set.
 */
#include <cstdio>

#include "kvlib_file.h"

extern "C" int KVLIBCFileRemove(const char *szPath)
{
    return remove(szPath);
}
