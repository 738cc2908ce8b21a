/*
 * Splits a partition listing line into blank-separated fields and converts start, size and type
 * with strict number checks. The outputs are written together after all checks pass, so a rejected
 * line leaves them unchanged.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "internal.h"

namespace kivo::storage {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool ParseNumber(std::string_view field, int base, unsigned long long* out)
{
    // Twenty digits hold the largest 64-bit value in decimal, and the limit keeps the copy and its
    // NUL within buf.
    if (field.empty() || field.size() > 20)
        return false;
    char buf[24];
    std::memcpy(buf, field.data(), field.size());
    buf[field.size()] = '\0';
    // strtoull itself would accept leading blanks, a sign or a "0x" prefix; this check refuses
    // them.
    for (char c : field) {
        const bool digit = (c >= '0' && c <= '9') ||
                           (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit)
            return false;
    }
    errno = 0;
    char* end = nullptr;
    *out = std::strtoull(buf, &end, base);
    // A twenty-digit number can still be too large; strtoull reports that through errno, which is
    // why it is cleared first.
    return errno == 0 && end && *end == '\0';
}

}  // namespace

bool ParseSfdiskLine(const char* szLine, unsigned long long* pStart, unsigned long long* pSize,
                     int* pType)
{
    if (!szLine)
        return false;
    std::string_view line(szLine);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    std::string_view fields[5];
    size_t n = 0;
    size_t i = 0;
    while (n < 5) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        fields[n++] = line.substr(start, i - start);
    }
    if (n < 5)
        return false;
    unsigned long long start = 0, size = 0, type = 0;
    // The end field is skipped. "/dev/sda1 256 1279 1024 fd" gives start 256, size 1024 and type
    // 253.
    if (!ParseNumber(fields[1], 10, &start) || !ParseNumber(fields[3], 10, &size) ||
        !ParseNumber(fields[4], 16, &type) || type > 0xFF)
        return false;
    *pStart = start;
    *pSize = size;
    *pType = static_cast<int>(type);
    return true;
}

}  // namespace kivo::storage
