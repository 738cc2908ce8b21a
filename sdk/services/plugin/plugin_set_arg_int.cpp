/*
 * Stores an int argument as decimal text by way of KIVOPluginSetArg.
 */
#include <cstdio>

#include "kivo_plugin.h"

extern "C" int KIVOPluginSetArgInt(PLUGIN_COMMON_DATA *pData, const char *szName, int value)
{
    char text[1024];
    snprintf(text, sizeof text, "%d", value);
    return KIVOPluginSetArg(pData, szName, text);
}
