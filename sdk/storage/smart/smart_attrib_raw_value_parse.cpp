/*
 * Turns the raw bytes of an attribute into a number and into decimal text. szBuf must have room
 * for 32 bytes, the limit given to snprintf.
 */
#include <cstdio>

#include "../util/internal.h"
#include "kivo_smart.h"

extern "C" long long SmartAttribRawValueParse(char *szBuf, const SMART_ATTRIBUTE *pAttr)
{
    if (!szBuf || !pAttr) {
        KIVO_LOG(LOG_ERR, "Invalid input !");
        return -1;
    }
    // Temperatures keep only the current reading of the first raw byte.
    if (pAttr->id == SMART_ATTR_TEMPERATURE || pAttr->id == SMART_ATTR_AIRFLOW_TEMPERATURE) {
        std::snprintf(szBuf, 32, "%d", pAttr->raw[0]);
        return pAttr->raw[0];
    }
    // The lowest byte is stored first, so the loop starts at the last: raw bytes 0x10, 0x27 and
    // four zeros give 0x2710, which is 10000.
    long long value = 0;
    for (int i = 5; i >= 0; --i)
        value = (value << 8) | pAttr->raw[i];
    std::snprintf(szBuf, 32, "%lld", value);
    return value;
}
