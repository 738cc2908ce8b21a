/*
 * Moves by rename alone: an existing target file is replaced, and a target on another file system
 * fails.
 */
#include <cstdio>

#include "kvlib_file.h"

extern "C" int KVLIBCFileRename(const char *szOld, const char *szNew)
{
    return rename(szOld, szNew);
}
