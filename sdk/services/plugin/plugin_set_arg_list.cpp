/*
 * Passes a list as numbered arguments plus a count. For the name "USER" and the values "a", null,
 * "c" it sets USER_NUM=3, USER_1=a and USER_3=c, so the count includes gaps.
 */
#include <cstdio>

#include "kivo_plugin.h"

extern "C" int KIVOPluginSetArgList(PLUGIN_COMMON_DATA *pData, const char *szName,
                                    const char **ppValues, int count)
{
    if (!szName || count < 0 || (count > 0 && !ppValues))
        return -1;
    char name[1024];
    snprintf(name, sizeof name, "%s_NUM", szName);
    if (KIVOPluginSetArgInt(pData, name, count) != 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (!ppValues[i])
            continue;  // a gap in the numbering
        snprintf(name, sizeof name, "%s_%d", szName, i + 1);
        if (KIVOPluginSetArg(pData, name, ppValues[i]) != 0)
            return -1;
    }
    return 0;
}
