/*
 * Tells whether any row before the first nameless one lacks erase blocks.
 */
#include "flash.h"

extern "C" int HasNegativeBalance(const UPDT_PATCH_ENTRY* pRows, int count)
{
    for (int i = 0; pRows && i < count && pRows[i].szName; ++i)
        if (pRows[i].balance < 0)
            return 1;
    return 0;
}
