/*
 * Converts between a schedule record and its crontab line. Valid gates a record by its ranges and
 * characters, FormatLine writes the fields, and ParseLine reads them back and works out
 * runsPerDay, which the writer does not use. Failures set the library error code. ParseLine leaves
 * the caller's record untouched until the split into fields has passed, but a later hour error
 * returns with it partly filled.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "kivo_cxx/log.h"
#include "kvlib_error.h"

namespace kivo::schedule {

namespace {
constexpr int kFieldSize = 20;
}

bool Valid(const KIVOSCHEDULE *p, const char *szCaller)
{
    if (!p) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        KIVO_LOG_FN_AT(LOG_ERR, szCaller, __LINE__, "PKIVOSCHEDULE is NULL");
        return false;
    }
    // A line end or other control character in the command would start a
    // crontab line of its own.
    bool plain = true;
    // Bounded by the array as well as the terminator, because szCommand may fill its buffer
    // completely; the strnlen calls guard against the same case.
    for (size_t i = 0; i < sizeof p->szCommand && p->szCommand[i]; ++i) {
        const unsigned char c = p->szCommand[i];
        plain = plain && (c >= 0x20 || c == '\t') && c != 0x7F;
    }
    // With none of the seven low weekday bits set, FormatLine would write an empty weekday field.
    // An end before the start is refused, so a span over midnight such as 22 to 2 cannot be
    // stored.
    const bool ok = plain && (p->wdayMask & 0x7F) != 0 && p->startHour >= 0 && p->startHour <= 23 &&
                    p->endHour >= 0 && p->endHour <= 23 && p->endHour >= p->startHour &&
                    p->interval >= 0 && p->interval <= 23 && p->minute >= 0 && p->minute <= 59;
    if (!ok) {
        KVLIBC_ERR_SET(ERR_BAD_PARAMETERS);
        const std::string command(p->szCommand, strnlen(p->szCommand, sizeof p->szCommand));
        KIVO_LOG_FN_AT(LOG_ERR, szCaller, __LINE__, "time or command error %d,%d,%d,%d,%s",
                       p->startHour, p->minute, p->interval, p->endHour, command.c_str());
    }
    return ok;
}

bool FormatLine(const KIVOSCHEDULE &s, char *szLine, int cbLine)
{
    // Even all seven days, "0,1,2,3,4,5,6", take 13 characters, so the offset used below stays
    // inside the buffer.
    char wday[kFieldSize] = "";
    if (s.wdayMask == 127) {
        strcpy(wday, "*");
    } else {
        size_t len = 0;
        for (int d = 0; d <= 6; ++d) {
            if (!(s.wdayMask & (1 << d)))
                continue;
            // Mask 0x2A has bits 1, 3 and 5 set and gives "1,3,5"; the comma is left out while len
            // is still 0.
            len += snprintf(wday + len, sizeof wday - len, len ? ",%d" : "%d", d);
        }
    }
    char hour[kFieldSize];
    // Hours 8 and 20 with interval 4 give "8-20/4". A zero interval or equal hours give the bare
    // start hour, which ParseLine reads back with interval 0.
    if (s.interval != 0 && s.startHour != s.endHour)
        snprintf(hour, sizeof hour, "%d-%d/%d", s.startHour, s.endHour, s.interval);
    else
        snprintf(hour, sizeof hour, "%d", s.startHour);
    const std::string cmd(s.szCommand, strnlen(s.szCommand, sizeof s.szCommand));
    const int n = snprintf(szLine, cbLine, "%d\t%s\t*\t*\t%s\troot\t%s", s.minute, hour, wday,
                           cmd.c_str());
    // snprintf returns the length it needed without the terminator, so n equal to cbLine already
    // means a lost character.
    if (n < 0 || n >= cbLine) {
        KVLIBC_ERR_SET(ERR_BUFFER_TOO_SMALL);
        return false;
    }
    return true;
}

namespace {

// One blank-delimited field of at most max characters; false when absent or
// longer.
bool TakeField(const char *&p, std::string &out, size_t max)
{
    // p moves on even when the field turns out too long, so a failed call cannot be repeated; the
    // caller stops at the first failure.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    const char *start = p;
    while (*p && !strchr(" \t\n\r\v\f", *p))
        ++p;
    if (p == start || static_cast<size_t>(p - start) > max)
        return false;
    out.assign(start, p);
    return true;
}

// One leading sign is accepted, as atoi does, but a sign alone is not.
bool AllDigits(const std::string &s)
{
    if (s.empty())
        return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

}  // namespace

int ParseLine(const char *szLine, KIVOSCHEDULE *pOut)
{
    // The line format read back as a pattern: minute, hour, "*", "*",
    // weekday, "root", the command's first word. Fields longer than the
    // 19 characters of their buffers are refused like empty ones.
    const char *p = szLine;
    std::string minute, hour, dom, mon, wday, user, cmd;
    const bool minuteOk = TakeField(p, minute, 11) && AllDigits(minute);
    const bool hourOk = minuteOk && TakeField(p, hour, kFieldSize - 1);
    // The && chain stops at the first bad field. The command limit leaves one byte of szCommand
    // free, and the memset below makes that byte the terminator for the memcpy.
    const bool restOk = hourOk && TakeField(p, dom, 1) && dom == "*" && TakeField(p, mon, 1) &&
                        mon == "*" && TakeField(p, wday, kFieldSize - 1) &&
                        TakeField(p, user, 4) && user == "root" &&
                        TakeField(p, cmd, sizeof pOut->szCommand - 1);
    if (!hourOk || !restOk) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        KIVO_LOG_FN(LOG_ERR, "wday or hours field from /etc/crontab is empty ");
        return -1;
    }
    std::memset(pOut, 0, sizeof *pOut);
    pOut->minute = atoi(minute.c_str());
    memcpy(pOut->szCommand, cmd.data(), cmd.size());

    if (wday == "*") {
        pOut->wdayMask = 127;
    } else {
        size_t pos = 0;
        // After the last piece pos is size + 1, which ends the loop. Empty pieces are skipped, so
        // "1,,3" sets bits 1 and 3, mask 0x0A.
        while (pos <= wday.size()) {
            size_t comma = wday.find(',', pos);
            if (comma == std::string::npos)
                comma = wday.size();
            const std::string piece = wday.substr(pos, comma - pos);
            pos = comma + 1;
            if (piece.empty())
                continue;
            const int d = atoi(piece.c_str());
            if (d > 7 || d < 0)
                KIVO_LOG_FN(LOG_ERR, "wday field exceeded. : %d", d);
            else if (d < 7)
                pOut->wdayMask |= 1 << d;
        }
    }

    // The span form needs both signs: "8-20/4" fills 8, 20 and 4. Anything else must fit in two
    // characters, so "8-20" without a step is refused by its length.
    if (hour.find('-') != std::string::npos && hour.find('/') != std::string::npos) {
        if (sscanf(hour.c_str(), "%d-%d/%d", &pOut->startHour, &pOut->endHour, &pOut->interval) != 3) {
            KVLIBC_ERR_SET(ERR_BAD_FORMAT);
            KIVO_LOG_FN(LOG_ERR, "hour field format error. : %s", hour.c_str());
            return -1;
        }
    } else if (hour.size() > 2) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        KIVO_LOG_FN(LOG_ERR, "hour field format error. : %s", hour.c_str());
        return -1;
    } else {
        pOut->startHour = pOut->endHour = atoi(hour.c_str());
        pOut->interval = 0;
    }
    auto inDay = [](int h) { return h >= 0 && h <= 23; };
    if (!inDay(pOut->startHour) || !inDay(pOut->endHour) || !inDay(pOut->interval)) {
        KVLIBC_ERR_SET(ERR_BAD_FORMAT);
        KIVO_LOG_FN(LOG_ERR, "hour field exceeded. : ");
        return -1;
    }
    // "8-20/4" runs at 8, 12, 16 and 20: (20 - 8) / 4 + 1 = 4. The single hour form has interval
    // 0, which must not reach the division.
    pOut->runsPerDay =
        pOut->interval ? (pOut->endHour - pOut->startHour) / pOut->interval + 1 : 1;
    return 1;
}

}  // namespace kivo::schedule
