/*
 * Packs an event into one allocated record: fixed fields first, then six texts back to back
 * without terminators, whose lengths stand in the fixed part. On success the caller owns the
 * memory and must free it. A return of 0 means failure, and *ppRecord is then untouched.
 */
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "internal.h"
#include "kvlib_error.h"

using namespace kivo::core::log;

extern "C" int KIVOLogRecordBuild(void **ppRecord, const char *szUser, int level,
                                  unsigned int eventId, const char *szArg1, const char *szArg2,
                                  const char *szArg3, const char *szArg4)
{
    if (!ppRecord) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    auto text = [](const char *s) { return std::string_view(s ? s : ""); };
    const std::string_view texts[6] = {text(program_invocation_short_name), text(szUser),
                                       text(szArg1), text(szArg2), text(szArg3), text(szArg4)};
    // Texts of 4, 5 and 3 bytes with three null ones add 12 to the fixed part; a null text counts
    // as empty.
    size_t len = KIVO_LOG_RECORD_FIELDS;
    for (std::string_view t : texts)
        len += t.size();
    // Must come before the lengths are narrowed to 16 bits below.
    if (len > KIVO_LOG_RECORD_MAX) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        return 0;
    }
    auto *rec = static_cast<unsigned char *>(std::malloc(len));
    if (!rec) {
        KVLIBC_ERR_SET(ERR_OUT_OF_MEMORY);
        return 0;
    }
    Store16(rec + kOffTotal, static_cast<uint16_t>(len));
    Store16(rec + kOffLevel, static_cast<uint16_t>(level));
    Store32(rec + kOffTime, static_cast<uint32_t>(std::time(nullptr)));
    Store16(rec + kOffSource, static_cast<uint16_t>(texts[0].size()));
    Store16(rec + kOffUser, static_cast<uint16_t>(texts[1].size()));
    Store32(rec + kOffEvent, eventId);
    unsigned char *p = rec + KIVO_LOG_RECORD_FIELDS;
    // The lengths of source and user are stored above, so only arguments store theirs here: i = 2
    // goes to kOffArgs, i = 5 to kOffArgs + 6.
    for (int i = 0; i < 6; ++i) {
        if (i >= 2)
            Store16(rec + kOffArgs + 2 * (i - 2), static_cast<uint16_t>(texts[i].size()));
        std::memcpy(p, texts[i].data(), texts[i].size());
        p += texts[i].size();
    }
    *ppRecord = rec;
    return static_cast<int>(len);
}
