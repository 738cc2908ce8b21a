/*
 * Counts the lines of a configuration file that KVLIBCFileIsSection reports as section headers;
 * nothing is parsed further or stored, and a missing file counts as zero sections.
 */
#include <cerrno>
#include <cstdio>

#include "internal.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/raii.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

extern "C" int KIVOBackupConfSectionCount(const char *szFile)
{
    if (!szFile) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile fp(std::fopen(szFile, "re"));
    if (!fp) {
        if (errno == ENOENT)
            return 0;
        KVLIBC_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    int count = 0;
    kivo::LineReader lines(fp.get());
    std::string_view line;
    while (lines.Next(line))
        count += KVLIBCFileIsSection(lines.Data(), static_cast<int>(line.size()));
    // The loop ends the same way at end of file and on a read error, so a partial count has to be
    // rejected here.
    if (lines.Failed()) {
        lines.RecordFailure(ERR_READ_FAILED);
        return -1;
    }
    return count;
}
