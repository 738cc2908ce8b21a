/*
 * Finds one line of a layer table, by its uuid key or else by its SPACE device, and has
 * KIVOVirtualSpaceLayerEntryParse turn the quoted string into the caller's hash, list or both. The
 * uuid wins when the query has both. The shared lock is held from before the read until the parse
 * has returned.
 */
#include <cstring>
#include <string>
#include <unistd.h>

#include "../util/internal.h"
#include "kivo_cxx/line_reader.h"
#include "kivo_cxx/log.h"
#include "kivo_cxx/raii.h"
#include "kivo_vspace.h"
#include "kvlib_error.h"
#include "kvlib_file.h"

namespace {

// The layer string of the line whose SPACE device is szSpace.
int FindBySpace(const char* szFile, const char* szSpace, std::string& value)
{
    kivo::UniqueFile f(std::fopen(szFile, "r"));
    if (!f) {
        KIVO_LOG(LOG_ERR, "failed to fopen [%s], errno=%m", szFile);
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    kivo::LineReader lines(f.get());
    std::string_view raw;
    while (lines.Next(raw)) {
        const std::string line(lines.Data());
        const size_t open = line.find("=\"");
        if (open == std::string::npos)
            continue;
        // With no closing quote, rfind meets the opening one at open + 1, and the line is skipped.
        // For u="SPACE:/d" open is 1 and close is 11, which leaves the 8 characters between the
        // quotes.
        const size_t close = line.rfind('"');
        if (close <= open + 1)
            continue;
        const std::string v = line.substr(open + 2, close - open - 2);
        const size_t sp = v.find("SPACE:");
        if (sp == std::string::npos)
            continue;
        const size_t from = sp + 6;
        const size_t comma = v.find(',', from);
        // Compares the whole device up to the comma, so /dev/a does not match a line for /dev/ab.
        if (v.compare(from, comma == std::string::npos ? std::string::npos : comma - from, szSpace) == 0) {
            // The same limit as the 1024-byte buffer of the uuid lookup, less its terminator.
            value = v.substr(0, 1023);
            return 0;
        }
    }
    KVLIBC_ERR_SET(ERR_NOT_FOUND);
    return -1;
}

}  // namespace

extern "C" int KIVOVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_QUERY *pQuery, PKVLIBSZHASH *ppHash,
                                        PVSPACE_LAYER_ENTRY *ppList)
{
    if (!szFile || !pQuery || (!pQuery->szUuid && !pQuery->szSpace) || (ppHash && !*ppHash)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // A missing table is answered here, without waiting for the lock.
    if (::access(szFile, F_OK) != 0) {
        KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return -1;
    }
    FILE *lock = nullptr;
    if (KIVOVirtualSpaceLayerLock(VSPACE_LOCK_SH, &lock) != 0) {
        KVLIBC_ERR_SET(ERR_LOCK_BUSY);
        return -1;
    }
    kivo::ScopeExit unlock([&] { KIVOVirtualSpaceLayerUnlock(&lock); });
    std::string value;
    if (pQuery->szUuid) {
        char buf[1024];
        const int r = KVLIBCFileGetKeyValue(szFile, pQuery->szUuid, buf, sizeof buf, 0);
        if (r <= 0) {
            // The file can still vanish after the access check, so a failed open counts as not
            // found too, with no log line.
            if (r == 0 || KVLIBCErrGet() == ERR_OPEN_FAILED)
                KVLIBC_ERR_SET(ERR_NOT_FOUND);
            else
                KIVO_LOG_ERR_STATE(LOG_ERR, "failed to get key (%s) from %s.", pQuery->szUuid, szFile);
            return -1;
        }
        value = buf;
    } else if (FindBySpace(szFile, pQuery->szSpace, value) != 0) {
        return -1;
    }
    return KIVOVirtualSpaceLayerEntryParse(value.c_str(), ppHash, ppList);
}
