/*
 * Reads the number in a pid file: -1 when the file cannot be opened, 0 when no number is found.
 */
#include <cstdio>

#include "kivo_cxx/raii.h"
#include "kvlib_exec.h"

extern "C" int KVLIBCReadPidFile(const char *szFile)
{
    if (!szFile)
        return -1;
    kivo::UniqueFile f(std::fopen(szFile, "re"));
    if (!f)
        return -1;
    unsigned pid = 0;
    if (std::fscanf(f.get(), "%u\n", &pid) != 1)
        return 0;
    return static_cast<int>(pid);
}
