/*
 * Looks up one key in a file and copies its value out. The result is the length with the
 * terminating NUL ("abc" gives 4), 0 when the key is missing or empty, and -1 on failure. A null
 * szValue with size 0 only asks for the length needed.
 */
#include <cstring>

#include "internal.h"

using namespace kivo::core::file;

extern "C" int KVLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue,
                                     int cbValue, int flags)
{
    if (!szFile || !szKey || flags < 0 || cbValue < 0 || (!szValue && cbValue != 0)) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    kivo::UniqueFile fp = OpenForRead(szFile);
    if (!fp)
        return -1;
    try {
        LineReader lines(fp.get());
        const std::string_view key(szKey);
        int result = 0;
        std::string_view line;
        while (lines.Next(line)) {
            if (!LineHasKey(line, key))
                continue;
            const std::string value = ValueOf(line, SplitKeyField(line));
            // An empty value leaves the result as it was: with KVLIBC_FILE_KEY_LAST, "a=1"
            // followed by "a=" still gives "1".
            if (!value.empty()) {
                result = static_cast<int>(value.size()) + 1;
                if (szValue && result <= cbValue)
                    memcpy(szValue, value.c_str(), value.size() + 1);
            }
            if (!(flags & KVLIBC_FILE_KEY_LAST))
                break;
        }
        if (lines.Failed()) {
            lines.RecordFailure(ERR_READ_FAILED);
            return -1;
        }
        // Judged after the scan, so with KVLIBC_FILE_KEY_LAST an earlier value that was too long
        // does not fail the call.
        if (szValue && result > cbValue) {
            KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        if (result == 0)
            KVLIBC_ERR_SET(ERR_NOT_FOUND);
        return result;
    } catch (const std::bad_alloc&) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
}
