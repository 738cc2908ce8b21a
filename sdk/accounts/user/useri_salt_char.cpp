/*
 * Maps an int to one of 64 characters by its absolute remainder: 5 and -69 both give '5'.
 */
#include <cstdlib>

#include "kivo_user.h"

extern "C" char USERISaltChar(int n)
{
    const int r = static_cast<int>(std::llabs(static_cast<long long>(n) % 64));
    if (r < 10)
        return static_cast<char>('0' + r);
    if (r < 36)
        return static_cast<char>('A' + r - 10);
    if (r < 62)
        return static_cast<char>('a' + r - 36);
    return r == 62 ? '.' : '/';
}
