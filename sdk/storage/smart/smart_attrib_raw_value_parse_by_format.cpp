/*
 * Converts an attribute to a number and decimal text, with the byte order chosen by a format name.
 * The format picks a string of byte selectors, the loop shifts those bytes together, and the
 * attribute id then decides how much of the result is kept. szBuf must hold 32 bytes.
 */
#include <cstdio>
#include <cstring>

#include "../util/internal.h"
#include "kivo_smart.h"

extern "C" long long SmartAttribRawValueParseByFormat(char *szBuf, const SMART_ATTRIBUTE *pAttr,
                                                      const char *szFormat)
{
    if (!szBuf || !pAttr) {
        KIVO_LOG(LOG_ERR, "Invalid input !");
        return -1;
    }
    // Selectors run from the highest byte to the lowest; a digit is an index into raw. This order
    // also serves a null or unknown format.
    const char *order = "543210";
    if (szFormat && std::strcmp(szFormat, "msec24hour32") == 0)
        order = "r543210";
    else if (szFormat && (std::strcmp(szFormat, "raw64") == 0 || std::strcmp(szFormat, "hex64") == 0))
        order = "543210wv";
    // Eight selectors fill the 64 bits exactly, so a longer order string would push out the first
    // bytes.
    unsigned long long value = 0;
    for (const char *p = order; *p; ++p) {
        unsigned char byte;
        if (*p == 'r')
            byte = pAttr->reserved;
        else if (*p == 'v')
            byte = pAttr->current;
        else if (*p == 'w')
            byte = pAttr->worst;
        else
            byte = pAttr->raw[*p - '0'];
        value = (value << 8) | byte;
    }
    switch (pAttr->id) {
    case 3:
    case 5:
    case 196: {
        // Keeps the low 16 bits: in the default order raw[0] = 5 and raw[1] = 1 give 261, whatever
        // the higher bytes hold.
        const int v = static_cast<int>(value & 0xFFFF);
        std::snprintf(szBuf, 32, "%d", v);
        return v;
    }
    case SMART_ATTR_AIRFLOW_TEMPERATURE:
    case SMART_ATTR_TEMPERATURE:
        // Temperatures bypass the assembled value, so the format has no effect on them.
        std::snprintf(szBuf, 32, "%d", pAttr->raw[0]);
        return pAttr->raw[0];
    case 9:
        // Keeps the low 32 bits, which drops the upper bytes from the count.
        value &= 0xFFFFFFFFULL;
        break;
    default:
        break;
    }
    const long long v = static_cast<long long>(value);
    std::snprintf(szBuf, 32, "%lld", v);
    return v;
}
