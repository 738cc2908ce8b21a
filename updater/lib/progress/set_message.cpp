#include <cstdio>

#include "progress.h"

extern "C" int UPDTSetMessage(const char *szKey, const char *szValue)
{
    if (!szKey || !szValue)
        return -1;
    char text[1024];
    snprintf(text, sizeof text, "%s=\"%s\"", szKey, szValue);
    return UPDTWriteStatusFile(SZF_UPDT_MESSAGE, text, 1);
}
