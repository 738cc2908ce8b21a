/*
 * Edits the caller's buffer in place: "a\nb\n" becomes "a".
 */
#include "steps/common/step_common.h"

#include <cstring>

extern "C" void StrChopNewline(char* sz)
{
    if (!sz)
        return;
    if (char* nl = std::strchr(sz, '\n'))
        *nl = '\0';
}
