/*
 * Turns one stored record into a tab-separated line. The lengths in the fixed part are checked
 * against the record's size, the six texts are cut out, and the event id with the four arguments
 * gives the message. The return value is 0 whether the line was printed or skipped, so a caller
 * learns of output errors only from the stream.
 */
#include <cstdio>
#include <new>
#include <string>
#include <syslog.h>

#include "internal.h"
#include "kivo_cxx/log.h"

using namespace kivo::core::log;

extern "C" int KIVOLogRecordPrint(FILE *out, const void *pRecord, const char *szLang, int cbRecord)
{
    // The record without its cbTotal: every field sits 2 bytes earlier.
    constexpr int kShift = 2;
    constexpr int kFields = KIVO_LOG_RECORD_FIELDS - kShift;
    // A record shorter than its fixed part is skipped before a field is read.
    if (!out || !pRecord || cbRecord < kFields)
        return 0;
    const auto *p = static_cast<const unsigned char *>(pRecord);
    const int level = Load16(p + kOffLevel - kShift);
    const time_t when = static_cast<time_t>(Load32(p + kOffTime - kShift));
    const unsigned int eventId = Load32(p + kOffEvent - kShift);
    // In the order the texts are stored: source, user, then the four arguments.
    size_t lens[6] = {Load16(p + kOffSource - kShift), Load16(p + kOffUser - kShift)};
    for (int i = 0; i < 4; ++i)
        lens[2 + i] = Load16(p + kOffArgs - kShift + 2 * i);
    size_t need = kFields;
    for (size_t n : lens)
        need += n;
    // The lengths come from the file, so their sum must stay within the record before any text is
    // copied. Bytes left over at the end are accepted.
    if (need > static_cast<size_t>(cbRecord))
        return 0;
    try {
        std::string texts[6];
        const char *at = reinterpret_cast<const char *>(p) + kFields;
        for (int i = 0; i < 6; ++i) {
            // The stored texts have no terminator; the string copies supply the one that c_str()
            // needs below.
            texts[i].assign(at, lens[i]);
            at += lens[i];
        }
        char id[16];
        snprintf(id, sizeof id, "%lX", static_cast<unsigned long>(eventId));
        kivo::CPtr<char> text(KIVOLogEventTextGet(eventId, szLang, texts[2].c_str(),
                                                  texts[3].c_str(), texts[4].c_str(),
                                                  texts[5].c_str()));
        // An event without a text is logged with its arguments and gets no line in the output.
        if (!text) {
            KIVO_LOG_BARE(LOG_ERR,
                          "Can not get the log szEvent id = %s, szLang = %s, szArg1 = [%s], szArg2 = [%s], "
                          "szArg3 = [%s], szArg4 = [%s], szSource = %s",
                          id, szLang ? szLang : "", texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                          texts[5].c_str(), texts[0].c_str());
            return 0;
        }
        // Copied into a string at once, because the level text sits in a static buffer.
        const std::string levelText = KIVOLogLevelText(level, szLang);
        const std::string timeText = KIVOLogTimeText(when);
        // One record, one line: the texts a client could have chosen go out escaped.
        fprintf(out, "%d\t%s\t%s\t%s\t%s\t%s\n", level, Escaped(levelText).c_str(), timeText.c_str(),
                Escaped(texts[0]).c_str(), Escaped(texts[1]).c_str(), Escaped(text.get()).c_str());
    } catch (const std::bad_alloc &) {
    }
    return 0;
}
