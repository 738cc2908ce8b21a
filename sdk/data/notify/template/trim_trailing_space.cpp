/*
 * Cuts spaces, tabs and line ends off the end of a string in place.
 */
#include <cstring>

#include "internal.h"

namespace kivo::notify {

void TrimTrailingSpace(char* szText)
{
    size_t n = std::strlen(szText);
    while (n > 0 && std::strchr(" \t\r\n", szText[n - 1]))
        szText[--n] = '\0';
}

}  // namespace kivo::notify
